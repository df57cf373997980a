// The default look of HTML elements, as the lobby's pages expect a desktop
// browser to draw them.
#include "browser/litehtml/Container.h"

namespace platform::browser {

// Returns a raw string literal, which has static storage, so the pointer stays valid.
// SharedContext loads it once.
const char* MasterStylesheet() {
    // Sets the default display of elements and hides head, script and similar content. The body
    // font size matches the error page's 12px. Links get cursor: pointer, which is the value the
    // backend's WM_SETCURSOR handling checks before it shows the hand cursor. Tables use separate
    // borders with 2px spacing and 1px cell padding. Lists indent by 40px, and nested lists lose
    // their vertical margins. pre keeps white space.
    return R"CSS(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset,
h1, h2, h3, h4, h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer,
nav, section, article, aside, main, figure, figcaption, legend { display: block; }
head, script, style, title, meta, link, base, noscript, template, iframe, object, embed,
param, area, map, input[type="hidden"] { display: none; }
html { color: #000000; }
body { margin: 8px; font-family: SimSun; font-size: 12px; line-height: normal; }
li { display: list-item; }
ul, ol, menu, dir { margin: 1em 0; padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul, ul ol, ol ol { margin-top: 0; margin-bottom: 0; }
p, blockquote, dl, pre, fieldset, form { margin: 1em 0; }
blockquote { margin-left: 40px; margin-right: 40px; }
dd { margin-left: 40px; }
h1 { font-size: 2em; margin: 0.67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: 0.75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 0.83em 0; font-weight: bold; }
h4 { margin: 1.12em 0; font-weight: bold; }
h5 { font-size: 0.83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: 0.75em; margin: 1.67em 0; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address, dfn { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
pre, tt, code, kbd, samp { font-family: monospace; }
pre { white-space: pre; }
big { font-size: 1.17em; }
small, sub, sup { font-size: 0.83em; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
center { text-align: center; }
a:link, a:visited, a { color: #0000ee; text-decoration: underline; cursor: pointer; }
hr { border: 1px inset #808080; margin: 0.5em auto; height: 0; }
img { display: inline-block; }
br { display: block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
input, select, textarea, button { display: inline-block; }
)CSS";
}

}  // namespace platform::browser
