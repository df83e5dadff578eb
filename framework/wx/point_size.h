// A font asked for by its cell height, as the framework's fonts are, sized the way wx's search by
// pixel size sizes it, with fewer loads of the font.
#pragma once

// Before any wx header: wx defines TRUE and FALSE as macros, which the framework has as constants.
#include "framework/types.h"

#include <wx/font.h>

// The largest point size at which `font` has a cell height (ascent plus descent, as wx's pixel
// size of a font measures it) of at most `height` pixels: the size that wxFont settles on when
// given the pixel size (0, height). Zero when no size fits.
int LargestPointSizeWithin(const wxFont& font, int height);
