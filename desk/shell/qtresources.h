#pragma once
// OrvexRes seen from Qt: texts, icons by id through the freedesktop icon theme, the program's
// own images, image lists, sounds and dialog forms.

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QWidget;

// Asks for the icon theme the client ships with (Tango, then Adwaita). Once, before the first
// icon.
void setupIconTheme();
QString resString(unsigned id);
// A picture of OrvexRes; null when it has none of that id.
QPixmap resBitmap(unsigned id);
// Icon of a command, status or dialog id: the program's own image, else the theme icon its
// name gives; a null icon when the id has none.
QIcon resIcon(unsigned id);
// Theme names of an image list; the index is the position.
QStringList resImageList(unsigned listId);
QIcon resImageListIcon(unsigned listId, int index);
// File of a sound of the freedesktop sound theme; empty when it is not installed.
QString resSoundFile(unsigned id);
// The dialog form of that id built under parent (its controls are named "c<id>"); null when
// OrvexRes has no such form.
QWidget* resDialogForm(unsigned id, QWidget* parent);
