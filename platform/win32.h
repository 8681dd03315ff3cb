// Windows only: UTF-8 text to and from the UTF-16 of the system's wide
// calls (both give "" for text that does not convert), and the folder the
// running program is in.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring wideFromUtf8(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    }
    return wide;
}

inline std::string utf8FromWide(const wchar_t* wide, int wideLength) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    std::string text(size_t(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, text.data(), length, nullptr, nullptr);
    }
    return text;
}

// A path from a wide call with '/' between its parts, as the game joins them.
inline std::string utf8PathFromWide(const wchar_t* wide, int wideLength) {
    std::string path = utf8FromWide(wide, wideLength);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

// The directory of the running program, with '/' between its parts; "" when
// Windows cannot tell.
inline std::string executableDirectory() {
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, DWORD(sizeof self / sizeof self[0]));
    if (length == 0 || length >= sizeof self / sizeof self[0]) {
        return "";
    }
    const std::string exe = utf8PathFromWide(self, int(length));
    return exe.substr(0, exe.rfind('/'));
}
