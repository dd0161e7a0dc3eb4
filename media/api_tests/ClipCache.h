#ifndef CLIP_CACHE_H_INCLUDED
#define CLIP_CACHE_H_INCLUDED

// Files the reader tests make with ffmpeg and ffprobe, made once for a
// whole test run rather than once in each of its processes: each is kept
// in the build tree under a name made of what it was made from (the
// tools' arguments, the tools' own versions), so that a change to either
// makes a new file, and published whole by a hard link, so that processes
// making the same file at once never see one half written nor replace one
// that another process already read from.

#include <functional>
#include <string>

namespace ClipCache
{

// The run's file for key, with the extension given (ffmpeg tells formats
// by it).  When there is none yet, make writes it at the path it is given;
// false from make publishes nothing and gives an empty path (make fails the
// test, saying why), so that no caller reads a file that was never made.
std::string Cached(const std::string &key, const std::string &extension,
	const std::function<bool(const std::string &path)> &make);

}

#endif
