/*
 * Speaks a text once when a moment of the story begins, by comparing the state after each game
 * frame with that kept from the frame before; pages and menu changes come in through speakPage and
 * the menu hooks instead. All speech passes through say, which also lists the text until
 * speechTraceFields empties the list.
 */
#include "app/speech.h"

#include <vector>

#include "app/trace.h"
#include "platform/platform.h"
#include "platform/sjis.h"
#include "story/endings.h"
#include "story/pictures.h"
#include "story/scenes.h"
#include "story/story.h"

namespace {

std::vector<std::string> saidThisFrame;
// Only the pointer is kept, so the array must stay valid for as long as the cursor can move.
const char* const* menuLines = nullptr;  // the lines of the menu last shown

// The story's moments that are read, as they stood after the last frame.
struct Moments {
    bool title = false;
    bool latePicture = false;
    bool endingPicture = false;
    bool theEnd = false;
};
Moments lastMoments;

void say(const std::string& text, bool interrupt) {
    if (!platformSpeechOn() || text.empty()) {
        return;
    }
    platformSpeak(text, interrupt);
    saidThisFrame.push_back(text);
}

void menuShown(const char* const lines[3]) {
    menuLines = lines;
    std::string text = "Choose:";
    for (int i = 0; i < 3; ++i) {
        const std::string line = shiftJisToUtf8(lines[i]);
        // A line without an end mark of its own gets a full stop: "Go", "Why?" and "Stay." are
        // read as "Choose: Go. Why? Stay."
        const bool ended =
            !line.empty() && std::string(".?!").find(line.back()) != std::string::npos;
        text += " " + line + (ended ? "" : ".");
    }
    say(text, false);
}

void menuMoved(int32_t answer) {
    if (menuLines != nullptr && answer >= 0 && answer < 3) {
        say(shiftJisToUtf8(menuLines[answer]), true);
    }
}

Moments currentMoments() {
    Moments now;
    now.title = chapterIndex == CHAPTER_TITLE && titleScene == 1;
    now.latePicture = chapterIndex == CHAPTER_PROLOGUE && prologueScene == 2;
    now.endingPicture = chapterIndex == CHAPTER_ENDING && endingScene == 1;
    now.theEnd = chapterIndex == CHAPTER_ENDING && endingScene == 2 && theEndShown();
    return now;
}

void sayPicture(const char* name) {
    if (const char* text = pictureAltText(name)) {
        say(text, true);
    }
}

}  // namespace

void wireSpeech() {
    menuWatch.shown = menuShown;
    menuWatch.moved = menuMoved;
}

void speakPage(const HistoryPage& page) {
    say(pageWords(page), true);
}

void watchStoryForSpeech(bool switchPressed) {
    if (switchPressed) {
        const bool on = !platformSpeechOn();
        // say is silent while speech is off, so switching off is announced before it happens and
        // switching on after.
        if (!on) {
            say("Reading aloud off.", true);
        }
        platformSwitchSpeech(on);
        if (on) {
            say("Reading aloud.", true);
        }
    }
    // Moments are followed even while speech is off, so one that began then is not read late when
    // speech is turned on.
    const Moments now = currentMoments();
    if (now.title && !lastMoments.title) {
        say(TITLE_INVITATION, true);
    }
    if (now.latePicture && !lastMoments.latePicture) {
        sayPicture("ochi.BMP");
    }
    if (now.endingPicture && !lastMoments.endingPicture) {
        sayPicture(happyEnding == 1 ? "happy.BMP" : "ijyou.BMP");
    }
    if (now.theEnd && !lastMoments.theEnd) {
        // Does not interrupt, since the ending picture's description may still be being read.
        say("The End.", false);
    }
    lastMoments = now;
}

std::string speechTraceFields() {
    if (saidThisFrame.empty()) {
        return "";
    }
    std::string fields = ",\"speech\":[";
    for (size_t i = 0; i < saidThisFrame.size(); ++i) {
        fields += (i == 0 ? "" : ",") + jsonString(saidThisFrame[i]);
    }
    saidThisFrame.clear();
    return fields + "]";
}
