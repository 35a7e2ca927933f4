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
}
