#ifndef CLIP_PICTURES_H_INCLUDED
#define CLIP_PICTURES_H_INCLUDED

// Clips made with ffmpeg once in a test run, with every picture's time (as
// ffprobe has it) and pixels (as ffmpeg decodes them), and readers of them
// through the handle API on both paths: what the reader tests check the
// pictures a reader hands out against.

#include <NMediaReader.h>

#include "VideoWriterTestSupport.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace ClipPictures
{

using VideoTest::Bytes;
using VideoTest::Held;

// Every clip's pictures are 160x120 at 25/1.
constexpr NUInt32 width = 160, height = 120;
constexpr NLong pictureDuration = 400000;

struct Clip
{
	std::string path;
	std::vector<NLong> times; // of each picture, in 100-ns units; -1 unknown
	std::vector<size_t> keys; // the key pictures' indices
	Bytes pictures; // every picture as packed RGB
};

// How a clip is made: ffmpeg's arguments for it (its inputs and options);
// with cut set, those make an MP4 that a second run of ffmpeg (cutInput
// before the MP4, cut after it) makes the clip of.
struct ClipCase
{
	const char *name; // its extension says the container; names are unique
	const char *make;
	const char *cutInput = nullptr;
	const char *cut = nullptr;
};

// A table row's clip by its name, as GoogleTest prints the row.
void PrintTo(const ClipCase &clipCase, std::ostream *os);

// Runs ffmpeg on arguments and scratch paths; whether it succeeded.  When
// it fails, so does the test, with ffmpeg's command and its last messages.
bool Ffmpeg(const std::string &arguments);

// The case's file, made once in the test run (ClipCache); its path, empty
// when ffmpeg could not make it.  The file is shared: a test that changes it
// works on a copy.
std::string MadeFile(const ClipCase &clipCase);

// The clip of the case, made once in the test run and read once in the
// process (on one thread); without path, times or pictures when ffmpeg
// could not make it.
const Clip &MadeClip(const ClipCase &clipCase);

// How many samples ffprobe decodes of a file's sound.
int ProbedSamples(const std::string &file);

// Where ffprobe's packets of the file's first stream of the type end, less
// the first one's time, in 100-ns units; -1 when it gives none.
NLong ProbedLength(const std::string &file, NMediaType mediaType);

// The index of the picture at or just after time.
size_t PictureAtOrAfter(const Clip &clip, NLong time);

// The index of the picture of that time; the picture count when none has it.
size_t PictureAt(const Clip &clip, NLong time);

// Frame i's picture by the video reader's rule, from ffprobe's times:
// frame i stands at the first picture's time plus i frame durations and is
// the last picture that starts by then plus half a duration; a picture
// without a time starts one duration after the one before.  The indices:
// the targets before the end of the last picture less half a duration.
struct RuleFrames
{
	std::vector<size_t> pictures; // frame i's picture, in frames
	NInt count = 0; // the indices that name a picture
};
RuleFrames ByRule(const Clip &clip, NLong duration);

// The frame duration the video reader numbers frames by, from the rate it
// reports (a 100-ns count, the rate's exact one truncated).
NLong FrameDurationOf(NDouble rate);

// Whether the image holds picture index of the clip, pixel for pixel.
bool HoldsPicture(const Clip &clip, size_t index, HNImage hImage);

// The two paths of the handle API: the media session and the filter graph.
struct Path
{
	const char *name;
	NUInt32 sourceFlags;
};
inline constexpr Path paths[] = {{"session", 1u}, {"graph", 2u}};
void PrintTo(const Path &path, std::ostream *os);

Held OpenVideo(const std::string &file, NUInt32 sourceFlags);
// A video reader over a media reader of the file's video (which it owns);
// empty, the test failed, where either cannot be made.
Held OpenVideoReader(const std::string &file, NUInt32 sourceFlags);

// What a read of a file cut short fails with (-92).
inline constexpr char cutShort[] =
	"The file is cut short: it ends before all that it says it holds, and its streams cannot be read past its end.";

// A python3 program that keeps of a Matroska file (its first argument, or
// "-": standard input to standard output) its head and the whole clusters
// among its first (second argument; all where none is given), as a copy of
// a recording taken while it is written holds them: the writer writes a
// cluster once it is whole.  It has no single quote, so that it may stand
// within a shell's single quotes.
inline constexpr char keepWholeClusters[] = R"(import sys
name = sys.argv[1]
keep = int(sys.argv[2]) if len(sys.argv) > 2 else -1
d = (sys.stdin.buffer if name == "-" else open(name, "rb")).read()
def number(at, marker):
    n = 1
    while not d[at] & (0x80 >> (n - 1)): n += 1
    v = d[at] if marker else d[at] & ((0x80 >> (n - 1)) - 1)
    for k in range(1, n): v = v << 8 | d[at + k]
    return v, n
def element(at):
    i, a = number(at, True)
    s, b = number(at + a, False)
    return i, at + a + b + s
at = element(0)[1]
a = number(at, True)[1]
at += a + number(at + a, False)[1]
end, clusters = at, 0
while at < len(d):
    try: i, after = element(at)
    except IndexError: break
    if after > len(d): break
    if i == 0x1F43B675:
        if clusters == keep: break
        clusters += 1
    end = at = after
if name == "-": sys.stdout.buffer.write(d[:end])
else: open(name, "wb").write(d[:end])
)";

}

#endif
