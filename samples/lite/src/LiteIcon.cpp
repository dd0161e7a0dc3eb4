/*
 * Builds the program's icon from XPM text compiled into the program, so no image file is read at
 * run time.
 */
#include "LiteIcon.h"

namespace Tessivar::Samples
{

namespace
{

// A lens: a dark ring round the wizard's pale turquoise, a white glint in
// the middle.
static const char *const liteIconXpm[] = {
"32 32 4 1",
". c None",
"# c #1F3F5F",
"o c #AFEEEE",
"w c #FFFFFF",
"................................",
"............########............",
".........##############.........",
"........################........",
"......####################......",
".....########oooooo########.....",
"....######oooooooooooo######....",
"....#####oooooooooooooo#####....",
"...#####oooooooooooooooo#####...",
"..#####oooooooooooooooooo#####..",
"..####oooooooooooooooooooo####..",
"..####oooooooo####oooooooo####..",
".#####oooooo########oooooo#####.",
".####ooooooo##wwww##ooooooo####.",
".####oooooo##wwwwww##oooooo####.",
".####oooooo##wwwwww##oooooo####.",
".####oooooo##wwwwww##oooooo####.",
".####oooooo##wwwwww##oooooo####.",
".####ooooooo##wwww##ooooooo####.",
".#####oooooo########oooooo#####.",
"..####oooooooo####oooooooo####..",
"..####oooooooooooooooooooo####..",
"..#####oooooooooooooooooo#####..",
"...#####oooooooooooooooo#####...",
"....#####oooooooooooooo#####....",
"....######oooooooooooo######....",
".....########oooooo########.....",
"......####################......",
"........################........",
".........##############.........",
"............########............",
"................................"};

}

// The table's first string promises 32 columns, 32 rows, 4 colours and 1 character a pixel, so 4
// colour lines and then 32 strings of 32 characters must follow; a change to the drawing has to
// keep these counts in step. The colour None leaves the dots outside the ring transparent.
wxIcon LiteIcon()
{
	return wxIcon(liteIconXpm);
}

}
