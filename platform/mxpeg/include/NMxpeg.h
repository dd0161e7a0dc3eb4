#ifndef N_MXPEG_H_INCLUDED
#define N_MXPEG_H_INCLUDED

/* The MxPEG stand-in: components made by interface name through a
   component framework, joined into a pipeline

     stream source -> parser -> scan decoder -> raw frame dumper -> memory writer

   The stream source takes the bytes a camera sends; the parser cuts whole
   images (SOI to EOI) from them, dropping everything between images and
   images over 16 MiB; the scan decoder decodes each with libavcodec's MxPEG
   decoder (one per stream: deltas update the last picture) into 24-bit RGB,
   refusing pictures whose headers declare more pixels than a camera sends
   or than their bytes can code; the memory writer keeps finished frames
   until they are taken, and the latest refusal until it is asked for.
   Failures are thrown as MxmError. */

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#define N_MXPEG_API __attribute__((visibility("default")))

namespace Mxm
{

class N_MXPEG_API MxmError : public std::runtime_error
{
public:
	using std::runtime_error::runtime_error;
};

class N_MXPEG_API IComponent
{
public:
	virtual ~IComponent() = default;
};

// Where the parser's bytes come from.  Safe to feed from one thread while
// another parses.
class N_MXPEG_API IStreamSourceMemory : public virtual IComponent
{
public:
	// An empty block (nullptr, 0) ends the stream.
	virtual void ReceiveStreamBytes(const uint8_t *pBytes, size_t count) = 0;
	// Option 1: the source never blocks its feeder (the only mode here).
	virtual void SetOption(int value) = 0;
	// Up to maxCount bytes, waiting at most waitMilliseconds for some; 0 when
	// none came, and once the stream ended and all was taken, ended is set.
	virtual size_t Take(uint8_t *pBytes, size_t maxCount, int waitMilliseconds, bool *pEnded) = 0;
};

struct Frame
{
	uint8_t *pPixels = nullptr; // from malloc; free with MxmFreeFrame
	size_t size = 0;
	int width = 0;
	int height = 0;
	int stride = 0;
};

N_MXPEG_API void MxmFreeFrame(uint8_t *pPixels) noexcept;

class N_MXPEG_API IMemoryWriter : public virtual IComponent
{
public:
	virtual void SetOptions(int value) = 0;
	virtual void SetOptions(int value1, int value2) = 0;
	// 0 and a frame when one is finished (the caller owns its pixels); 1
	// when none is.  After the stream ended and every frame was taken, a
	// frame without pixels.
	virtual int GetFrame(Frame *pFrame) = 0;
	// Whether a picture was refused since the last call; *pReason: the
	// latest refusal's reason.
	virtual bool TakeRefusal(std::string *pReason) = 0;
	// Called by the dumper.
	virtual void WriteFrame(const uint8_t *pRgb, int width, int height) = 0;
	virtual void RefuseFrame(const std::string &reason) = 0;
	virtual void EndOfStream() = 0;
};

class N_MXPEG_API IMxPEGRawFrameDumper : public virtual IComponent
{
public:
	virtual void SetOption(int value) = 0;
	virtual void SetReceiver(IMemoryWriter *pWriter) = 0;
	virtual void DumpFrame(const uint8_t *pRgb, int width, int height) = 0;
	// A picture the scan decoder would not decode.
	virtual void RefuseFrame(const std::string &reason) = 0;
	virtual void EndOfStream() = 0;
};

class N_MXPEG_API IMxPEGScanDecoder : public virtual IComponent
{
public:
	virtual void SetTileReceiver(IMxPEGRawFrameDumper *pDumper) = 0;
	// One whole image, SOI to EOI.
	virtual void DecodeImage(const uint8_t *pImage, size_t size) = 0;
	virtual void EndOfStream() = 0;
};

class N_MXPEG_API IMxPEGParser : public virtual IComponent
{
public:
	virtual void SetStreamSource(IStreamSourceMemory *pSource) = 0;
	virtual void SetUndecodedFrameReceiver(IMxPEGScanDecoder *pDecoder) = 0;
	// Parses up to maxCount bytes of its input (waiting briefly for them).
	virtual void ProcessStreamSection(size_t maxCount) = 0;
};

// Makes components by interface name: "IStreamSourceMemory",
// "IMemoryWriter", "IMxPEGRawFrameDumper", "IMxPEGScanDecoder",
// "IMxPEGParser".  An unknown name gives nullptr.
class N_MXPEG_API ComponentFramework
{
public:
	static std::unique_ptr<ComponentFramework> Create();
	virtual ~ComponentFramework() = default;
	virtual std::unique_ptr<IComponent> CreateComponent(const char *szInterfaceName) = 0;
};

// Status messages of the components go to one handler per process;
// registering more than a few fails.
class N_MXPEG_API IStatusMessageHandler
{
public:
	virtual ~IStatusMessageHandler() = default;
	virtual void HandleStatusMessage(const std::string &message) = 0;
};
N_MXPEG_API void MxmRegisterStatusMessageHandler(IStatusMessageHandler *pHandler);

// The frame cutter on its own: feed bytes, take whole images.
class N_MXPEG_API ImageCutter
{
public:
	static constexpr size_t maxImageSize = size_t(16) << 20;
	void Add(const uint8_t *pBytes, size_t count);
	// Cuts the next whole image from the bytes added so far, if there is one.
	bool Next(std::string *pImage);

private:
	void DropImage();
	std::string pending_;
	size_t pos_ = 0;
	bool inImage_ = false;
	bool inScan_ = false;
};

}

#endif
