/*
 * Captures pictures from a V4L2 device through libv4l2. Open sets the size, pixel format and, if
 * given, the rate, and hands out the capture only if the device keeps the size asked for. Read
 * then polls for a picture and copies it, reporting EAGAIN when the caller should simply try
 * again.
 */
#include "NMediaBackendDecoding.h"
#include "Formats.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <libv4l2.h>
#include <linux/videodev2.h>

namespace NMediaBackend
{

namespace
{

int Ioctl(int fd, unsigned long request, void *argument)
{
	int result;
	do
		result = v4l2_ioctl(fd, request, argument);
	while (result < 0 && errno == EINTR);
	return result;
}

// The V4L2 pixel format of a listed subtype.
uint32_t V4l2Format(uint32_t subtype)
{
	switch (subtype)
	{
	case 20: return V4L2_PIX_FMT_BGR24;
	case FourCC('Y', 'U', 'Y', '2'): return V4L2_PIX_FMT_YUYV;
	case FourCC('I', '4', '2', '0'): return V4L2_PIX_FMT_YUV420;
	// Other subtypes are passed on unchanged as the pixel format code.
	default: return subtype;
	}
}

class V4l2Capture final : public VideoCapture
{
public:
	~V4l2Capture() override
	{
		if (fd_ >= 0) v4l2_close(fd_);
	}
	int Init(const std::string &path, const VideoType &type)
	{
		fd_ = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
		if (fd_ < 0) return errno ? errno : EIO;
		v4l2_format format = {};
		format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
		format.fmt.pix.width = type.width;
		format.fmt.pix.height = type.height;
		format.fmt.pix.pixelformat = V4l2Format(type.subtype);
		format.fmt.pix.field = V4L2_FIELD_ANY;
		if (Ioctl(fd_, VIDIOC_S_FMT, &format) < 0) return errno;
		// A driver may adjust the size to one it supports and still report success, so the answer
		// is compared with the request.
		if (format.fmt.pix.width != type.width || format.fmt.pix.height != type.height) return EINVAL;
		if (type.rateNumerator)
		{
			v4l2_streamparm parameters = {};
			parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
			// V4L2 takes the time per frame, the inverse of the rate: 30/1 pictures a second is
			// set as 1/30 of a second.
			parameters.parm.capture.timeperframe.numerator = type.rateDenominator;
			parameters.parm.capture.timeperframe.denominator = type.rateNumerator;
			// Cameras that cannot choose their rate still capture.
			Ioctl(fd_, VIDIOC_S_PARM, &parameters);
		}
		return 0;
	}
	int Read(uint8_t *dst, size_t dstSize, size_t *used, int timeoutMilliseconds) override
	{
		*used = 0;
		pollfd wait = {fd_, POLLIN, 0};
		int ready = poll(&wait, 1, timeoutMilliseconds);
		if (ready == 0) return EAGAIN;
		// A wait broken by a signal looks to the caller like a timeout, not a failure of the
		// device.
		if (ready < 0) return errno == EINTR ? EAGAIN : errno;
		ssize_t count = v4l2_read(fd_, dst, dstSize);
		if (count < 0) return errno == EAGAIN || errno == EINTR ? EAGAIN : errno;
		*used = static_cast<size_t>(count);
		return 0;
	}

private:
	int fd_ = -1;
};

}

int VideoCapture::Open(const std::string &path, const VideoType &type, std::unique_ptr<VideoCapture> &capture)
{
	auto made = std::make_unique<V4l2Capture>();
	int result = made->Init(path, type);
	// On failure the caller's pointer stays untouched, and destroying made closes the device if it
	// was opened.
	if (result == 0) capture = std::move(made);
	return result;
}

}
