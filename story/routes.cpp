/*
 * Runs three chapters of one shape: a talk ending in a menu, then a matched or a missed scene. The
 * handlers run once a frame and return, so progress is kept in a state record per route. Binding a
 * scene to a route number takes script and state from the same position. The talk moves on by
 * adding to the route's scene index; the other two scenes hand over to the ending chapter.
 */
#include "story/routes.h"

#include "display/palette.h"
#include "display/sprites.h"
#include "input/keyboard.h"
#include "platform/platform.h"
#include "story/scenes.h"

// The order must match the route numbers given to boundScene below. The single characters are
// message labels for showMessage.
const RouteScript ROUTE_SCRIPTS[3] = {
    {&hiyoriScene,
     '4',
     '5',
     '6',
     "hiyori.BMP",
     {"Let's go do karaoke", "How about fishing?", "Let's go eat something"},
     "hiyori2.BMP",
     '7',
     '8'},
    {&herenScene,
     '9',
     '#',
     '$',
     "heren.BMP",
     {"Go shoplifting", "Parking violations", "Dig up flowerbeds"},
     "heren2.BMP",
     '%',
     '&'},
    {&fuuyaScene,
     ':',
     '-',
     '?',
     "fuuya1.BMP",
     {"Where is the demon lord?", "Is there a legendary sword?", "Is there a princess?"},
     "fuuya2.BMP",
     ',',
     '.'},
};

int32_t routeDrawFor(uint32_t seed) {
    // The unsigned arithmetic wraps modulo 2^32. Bits 16 to 30 give a value from 0 to 32767: seed
    // 0 gives 2531011 >> 16 = 38, which reduces to 2.
    const uint32_t state = seed * 214013u + 2531011u;
    int32_t value = int32_t((state >> 16) & 0x7FFF);
    while (value >= 3) {
        value -= 3;
    }
    return value;
}

namespace {

// Each route's own state.
struct RouteState {
    // 0 first message, 1 fade out, 2 fade in and second message, 3 third message, 4 menu.
    int32_t routeStep = 0;
    // Shared by both fades, so it must go back to 0 between them.
    int32_t routeFadeCount = 0;
    int32_t menuAnswer = 0;
    int32_t routeDraw = 0;
    int32_t matchShown = 0;
};
RouteState routeStates[3];

// The steps are tested in the order 4, 0, 1, 2, 3: a step that ends hands on
// to the next within the same call, except into the menu, which starts on
// the next frame.
void routeTalkScene(WindowHandle window, const RouteScript& route, RouteState& state) {
    // Tested first: placed last, it could take the keys of the call that dismissed the third
    // message as the menu's answer.
    if (state.routeStep == 4) {
        setSpriteVisible(SPRITE_KEY_WAIT, false);
        animateSprite(window, routeCursorTrack, CURSOR_CELL, CURSOR_CELL, 5, SPRITE_CURSOR);
        moveMenuCursor(state.menuAnswer);
        if (keysPressed & KEY_SPACE) {
            // Drawn only once the answer is given. The scene index then goes from 0 to 1 on a
            // match or to 2 on a miss: answer 2 with draw 2 gives 1, answer 0 with draw 2 gives 2.
            state.routeDraw = routeDrawFor(uint32_t(platformCalendarTime()));
            *route.sceneIndex += state.menuAnswer == state.routeDraw ? 1 : 2;
            setSpriteVisible(SPRITE_CURSOR, false);
            clearMessageArea(window);
        }
    }
    if (state.routeStep == 0 && showMessage(window, route.firstTalk)) {
        state.routeStep = 1;
        setSpriteVisible(SPRITE_KEY_WAIT, false);
    }
    // Calls with the counter at 0 to 26 step the fade; the next call returns false and swaps the
    // pictures, after the fade out is complete.
    if (state.routeStep == 1 && !countedFade(window, state.routeFadeCount, 26, fadeOutStep, 10)) {
        replacePictures(window, {&CharacterSurface, &StageSurface},
                        {{&CharacterSurface, route.portrait}, {&StageSurface, "stage2.BMP"}});
        setSprite(SPRITE_STAGE, true, StageSurface);
        // Set up hidden; the character appears when the second message is dismissed.
        setSprite(SPRITE_CHARACTER, false, CharacterSurface);
        state.routeStep = 2;
        // Left at 27, the counter would make the fade in count as done at once.
        state.routeFadeCount = 0;
    }
    // The message waits for the fade. Afterwards the counter stays past 26, so later calls go
    // straight to the message.
    if (state.routeStep == 2 && !countedFade(window, state.routeFadeCount, 26, fadeInStep, 10) &&
        showMessage(window, route.secondTalk)) {
        state.routeStep = 3;
        setSpriteVisible(SPRITE_CHARACTER, true);
    }
    if (state.routeStep == 3 && showMessage(window, route.thirdTalk)) {
        state.routeStep = 4;
        drawMenuLines(route.menuLines);
        setSpriteVisible(SPRITE_KEY_WAIT, false);
        setSpriteVisible(SPRITE_CURSOR, true);
    }
}

// The second portrait comes on in the scene's first frame, and the matched
// message starts in that same frame.
void routeMatchScene(WindowHandle window, const RouteScript& route, RouteState& state) {
    // Loads the portrait once, though the scene runs again each frame until the message is
    // dismissed.
    if (state.matchShown == 0) {
        replacePictures(window, {&CharacterSurface}, {{&CharacterSurface, route.matchedPortrait}});
        setSprite(SPRITE_CHARACTER, true, CharacterSurface);
        state.matchShown = 1;
    }
    if (state.matchShown == 1 && showMessage(window, route.matched)) {
        // The missed scene leaves this flag as it is.
        happyEnding = 1;
        chapterIndex = CHAPTER_ENDING;
    }
}

void routeMissScene(WindowHandle window, const RouteScript& route, RouteState&) {
    if (showMessage(window, route.missed)) {
        chapterIndex = CHAPTER_ENDING;
    }
}

using RouteScene = void (*)(WindowHandle, const RouteScript&, RouteState&);

// A scene handler bound to one route's script and state.
template <int ROUTE, RouteScene SCENE>
void boundScene(WindowHandle window) {
    SCENE(window, ROUTE_SCRIPTS[ROUTE], routeStates[ROUTE]);
}

}  // namespace

// The positions are the scene numbers that the talk scene's step of 1 or 2 relies on: talk 0,
// match 1, miss 2.
const SceneHandler hiyoriScenes[3] = {boundScene<0, routeTalkScene>, boundScene<0, routeMatchScene>,
                                      boundScene<0, routeMissScene>};
const SceneHandler herenScenes[3] = {boundScene<1, routeTalkScene>, boundScene<1, routeMatchScene>,
                                     boundScene<1, routeMissScene>};
const SceneHandler fuuyaScenes[3] = {boundScene<2, routeTalkScene>, boundScene<2, routeMatchScene>,
                                     boundScene<2, routeMissScene>};
