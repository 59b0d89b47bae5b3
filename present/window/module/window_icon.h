// The program's icon for the window's title bar and task switcher, made at
// build time from the logo picture: kWindowIconSide squared pixels, three
// bytes (red, green, blue) each, rows from the top.
#pragma once

extern const int kWindowIconSide;
extern const unsigned char kWindowIconRgb[];
