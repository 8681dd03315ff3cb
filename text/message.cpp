#include "text/message.h"

int32_t messageOriginX = 0;
int32_t messageOriginY = 0;
int32_t scriptCursor = 0;
int32_t penX = 0;
int32_t penY = 0;
int32_t labelFound = 0;
int32_t pageWait = 0;
