#pragma once
// OrvexRes: the resource library. Every text the system shows is looked up here by numeric id.
// Programs and libraries do not link against it; they load it by name through the platform's
// resource chain (platform/resourcechain.h).

#include <cstddef>

extern "C" {
// Text of string `id` as UTF-8, or null when the table has no such id. The text lives as long
// as the library stays loaded. Any thread.
const char* OrvexRes_GetString(unsigned id);
// Number of strings, and the id of the n-th in ascending order (for tools and tests).
std::size_t OrvexRes_GetStringCount();
unsigned OrvexRes_GetStringId(std::size_t index);

// Resource `id` of a kind, or null when there is none; its size in bytes goes to `size`. Kinds:
//   "MENU", "TOOLBAR"  menus and toolbars as text (format in resources/menus/2115.menu and
//                      resources/toolbars/2115.toolbar)
//   "DIALOG"           a dialog as a Qt Designer form (.ui XML)
//   "ICON"             the freedesktop icon-theme name of an icon
//   "IMAGE"            a PNG image: the program's own icon and pictures
//   "IMAGELIST"        icon-theme names, one a line; the line number is the image index
//   "SOUND"            the freedesktop sound-theme name of a sound
// The bytes are followed by a zero byte that `size` leaves out, so texts can be read in place.
// They live as long as the library stays loaded. Any thread.
const unsigned char* OrvexRes_GetData(const char* kind, unsigned id, std::size_t* size);
}
