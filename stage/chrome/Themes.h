// Themes: the looks a scene can start from. `theme NAME` takes a built-in one (light, dark,
// newsroom, minimal), `theme file=PATH` reads one from a small file of the same key=value
// settings a theme statement takes, and keys on the statement change any part:
//   theme dark palette=#E69F00FF,#56B4E9FF title-size=30 gridlines=y
// A theme is read before the scene's other statements, wherever it stands, so that the
// scene's own statements (background, layout font=, xaxis grid=, title size=) always win.
#pragma once

#include <string>
#include <vector>

#include "Look.h"
#include "SceneTokens.h"

namespace host::chrome {

// The colours of the chrome, ARGB.
struct Theme {
    uint32_t Title, Text, Muted, Axis, Grid, Box;
};

// Colours for text and rules that read on a background of this colour (ARGB).
Theme ThemeFor(uint32_t background);
// The theme's colours, or those that read on the background when it gives none.
Theme ColorsFor(const ThemeLook &theme, uint32_t background);

// The names of the built-in themes, for messages and the reference.
const std::vector<std::string> &ThemeNames();

// Reads a theme statement's words (NAME, file=PATH, key=value...) into `looks`: its theme,
// font and the look new charts start from. `folder` is the scene's, for file=. Errors go to
// `errors` at `line`.
void ReadThemeStatement(const std::vector<Token> &rest, int line, const std::string &folder, Looks &looks,
                        std::vector<SceneError> &errors);

} // namespace host::chrome
