#ifndef RTSP_ANSWER_H_INCLUDED
#define RTSP_ANSWER_H_INCLUDED

// Reading one RTSP answer from the bytes received so far.

#include <NTypes.h>

#include <string>

namespace RtspAnswer
{

// The value of "Name: value" on the first header line that has one, cut at
// whitespace; false when no line has it.
bool HeaderValue(const std::string &answer, const char *name, std::string &value);

// How many bytes the whole answer has, once `received` shows it: 0 while the
// header is incomplete, the header's length without Content-Length.  Fails
// (-1 "Could not perform RTSP query") past the header or body cap or on a
// length that does not fit 32 bits.
NResult Length(const std::string &received, size_t &length) noexcept;

}

#endif
