// The three character routes (chapters 2 to 4): one family of scenes run
// with the values of each route.
#pragma once

#include "story/story.h"

struct RouteScript {
    int32_t* sceneIndex;
    char firstTalk, secondTalk, thirdTalk;
    const char* portrait;
    const char* menuLines[3];
    const char* matchedPortrait;
    char matched, missed;
};

extern const RouteScript ROUTE_SCRIPTS[3];  // hiyori, heren, fuuya

// Each route's scene table holds these, bound to the route of its chapter.
extern const SceneHandler hiyoriScenes[3];
extern const SceneHandler herenScenes[3];
extern const SceneHandler fuuyaScenes[3];

// The route draw: the first value of the generator seeded with seed,
// reduced modulo 3.
int32_t routeDrawFor(uint32_t seed);
