#pragma once

// The images the kit draws itself in place of image files: the caution stripes, the
// empty button image, the button-cell backgrounds, the column headers, the selection strips and the
// tab bar's close and add buttons, the search field's ends, magnifier and cancel button.
namespace ControlImages {

// Registers them with ImageLookup; ImageLookup calls it before its first lookup.
void registerAll();

} // namespace ControlImages
