/*
 * Plain distinct integers, not bit flags: 1 | 2 would equal HINT_CHILD_REMOVED, so hints cannot be
 * combined in one value. The numbering skips 9.
 */
#pragma once
// Update hints of the main document's views.

inline constexpr int HINT_FOLDER_CHANGED = 1;
inline constexpr int HINT_CHILD_ADDED = 2;
inline constexpr int HINT_CHILD_REMOVED = 3;
inline constexpr int HINT_CHILD_MOVED = 4;
inline constexpr int HINT_CONTENT_CHANGED = 5;
inline constexpr int HINT_LOCAL_READ = 6;
inline constexpr int HINT_SELECTION = 7;
inline constexpr int HINT_RELOAD_LIST = 8;
inline constexpr int HINT_SELECT_FOLDER = 10;
inline constexpr int HINT_CLEAR_TREES = 11;
