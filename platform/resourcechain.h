#pragma once
// Stand-in for the framework's resource chain: texts are looked up by id in the resource
// library OrvexRes, which is loaded by name on first use and stays loaded for the process.

#include <initializer_list>
#include <string>

namespace fax::platform {

// The string with that id as UTF-8; empty when the id is unknown or OrvexRes cannot be loaded.
// Any thread.
std::string loadString(unsigned id);

// The string with that id filled by fax::text::formatText: "%s" takes the next argument as it
// stands, "%d" the number it reads as (callers pass decimal numbers); fields without an argument
// stay empty.
std::string formatString(unsigned id, std::initializer_list<std::string> args);

// The bytes of a resource of another kind ("MENU", "TOOLBAR", "DIALOG", "ICON", "IMAGE",
// "IMAGELIST", "SOUND"; see resources/orvexres.h); empty when there is none. Any thread.
std::string loadResource(const char* kind, unsigned id);

// True when OrvexRes has a string with that id.
bool hasString(unsigned id);

// Whether OrvexRes could be loaded, and from where (empty when it could not).
std::string resourceLibraryPath();

// Why OrvexRes could not be loaded (the loader's reason for each place tried); empty when it was
// loaded. The first lookup of the process that fails also writes this once to stderr.
std::string resourceLoadError();

}  // namespace fax::platform
