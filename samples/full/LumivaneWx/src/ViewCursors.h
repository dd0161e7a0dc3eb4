#ifndef VIEW_CURSORS_H_INCLUDED
#define VIEW_CURSORS_H_INCLUDED

// The view's two cursors, 16x16 pictures of our own: an open hand over the
// picture, a closed one while it is dragged.

namespace Tessivar::Gui::ViewCursors
{

// clang-format off
static const char *const openHand[] = {
	"16 16 3 1",
	"  c None",
	". c #000000",
	"X c #FFFFFF",
	"       ..       ",
	"   .. .XX...    ",
	"  .XX..XX.XX.   ",
	"  .XX..XX.XX. . ",
	"   .XX.XX.XX..X.",
	"   .XX.XX.XX.XX.",
	" .. .XXXXXXX.XX.",
	".XX..XXXXXXXXXX.",
	".XXX.XXXXXXXXX. ",
	" .XXXXXXXXXXXX. ",
	"  .XXXXXXXXXXX. ",
	"  .XXXXXXXXXX.  ",
	"   .XXXXXXXXX.  ",
	"    .XXXXXXX.   ",
	"     .XXXXXX.   ",
	"     .XXXXXX.   ",
};

static const char *const closedHand[] = {
	"16 16 3 1",
	"  c None",
	". c #000000",
	"X c #FFFFFF",
	"                ",
	"                ",
	"                ",
	"                ",
	"    .. .. ..    ",
	"   .XX.XX.XX..  ",
	"   .XXXXXXXX.X. ",
	"    .XXXXXXXXX. ",
	"   ..XXXXXXXXX. ",
	"  .XXXXXXXXXXX. ",
	"  .XXXXXXXXXXX. ",
	"   .XXXXXXXXXX. ",
	"    .XXXXXXXXX. ",
	"     .XXXXXXX.  ",
	"      .XXXXXX.  ",
	"      .XXXXXX.  ",
};
// clang-format on

}

#endif
