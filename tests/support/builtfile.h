#pragma once
// Files of the build tree (programs, libraries) by their path from the tree's root, which is the
// parent of the running test program's folder (bin/).

namespace fax::test {

// The full path of path (from the build tree's root); "" gives the root with a trailing "/".
const char* builtFile(const char* path);

}  // namespace fax::test
