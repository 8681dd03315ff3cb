// Renders a recipe: every layer synthesized and mixed, the mix freed of any
// constant offset, scaled to the recipe's peak, faded in and out and made
// 8-bit; and the wave image the game reads, in its 58-byte layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sfx/recipe.h"

// The recipe's sound as unsigned 8-bit samples, silence at 128, exactly
// recipe.length of them. False with "FILE:LINE:COLUMN: problem" in error
// (at the first layer) when every layer is silent.
bool renderRecipe(const Recipe& recipe, const std::string& fileName, std::vector<uint8_t>& samples,
                  std::string& error);

// RIFF, an 18-byte PCM format (mono, 22050 a second, 8 bits), a fact chunk,
// the data size at 54 and the samples from 58.
std::vector<uint8_t> waveImage(const std::vector<uint8_t>& samples);
