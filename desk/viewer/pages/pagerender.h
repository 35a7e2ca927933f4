#pragma once
// The sums of putting a page on a device: its size there, the hatch's origin under a scrolled
// page, when a printed page turns and how far it shrinks, and where a page sits in its
// thumbnail. Pure functions, any thread.

#include "desk/viewer/pages/pagegeometry.h"

namespace pagerender {

inline constexpr int kThumbWidth = 130;
inline constexpr int kThumbHeight = 170;

// Image pixels at the image's resolution as pixels of a device of dpiX x dpiY (integer sums);
// an image resolution of 0 gives 0.
CSize deviceSize(int width, int height, int imageDpiX, int imageDpiY, int dpiX, int dpiY);
// The brush origin that keeps the hatch on the page: the device position of the logical origin,
// each coordinate's remainder by 8 with the sign of the coordinate.
CPoint hatchOrigin(CPoint deviceOrigin);
// A page wider than high in whole inches, wider than 1728 pixels and at most 1728 high prints
// turned to the left.
bool turnsForPrint(int width, int height, int imageDpiX, int imageDpiY);
// The factor that fits a page of device size `page` into the printable area: the smaller of
// the two shrinks, never above 1.
double printScale(int printableWidth, int printableHeight, CSize page);
// The page's box in its 130 x 170 thumbnail: fitted into 120 x 160 and centred; dw and dh are
// its device size.
CRect thumbnailBox(double dw, double dh);

}  // namespace pagerender
