// The components and the framework that makes them by name.

#include <NMediaBackendMxpeg.h>
#include <NMxpeg.h>

#include "PictureCheck.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace Mxm
{

namespace
{

// Guards the handler table below, both while it grows and while its handlers run.
std::mutex handlerLock;
IStatusMessageHandler *handlers[4];
size_t handlerCount = 0;

// Calls the handlers in the order they were registered with handlerLock held, so a handler that
// registers another or causes a new status message on the same thread would lock the mutex twice.
void Status(const std::string &message)
{
	std::lock_guard<std::mutex> held(handlerLock);
	for (size_t i = 0; i < handlerCount; ++i) handlers[i]->HandleStatusMessage(message);
}

class StreamSourceMemory final : public IStreamSourceMemory
{
public:
	// Bytes the parser has not taken yet beyond this are dropped, oldest
	// first; the parser finds the next image again.
	static constexpr size_t maxBuffered = size_t(32) << 20;

	// A null pointer or a zero count marks the end of the stream; bytes already buffered stay
	// there for Take.
	void ReceiveStreamBytes(const uint8_t *pBytes, size_t count) override
	{
		std::lock_guard<std::mutex> held(lock_);
		if (!pBytes || !count)
			ended_ = true;
		else
		{
			bytes_.insert(bytes_.end(), pBytes, pBytes + count);
			if (bytes_.size() > maxBuffered) bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(bytes_.size() - maxBuffered));
		}
		ready_.notify_all();
	}

	void SetOption(int) override {}

	// Copies out the oldest bytes, at most maxCount. *pEnded turns true only once the end was
	// marked and the buffer is empty, so no buffered byte is lost at the end.
	size_t Take(uint8_t *pBytes, size_t maxCount, int waitMilliseconds, bool *pEnded) override
	{
		std::unique_lock<std::mutex> held(lock_);
		// Returns early as soon as there are bytes or the end is marked. After a timeout the count
		// is 0 and *pEnded is false, which tells the caller to try again later.
		ready_.wait_for(held, std::chrono::milliseconds(waitMilliseconds), [&] { return !bytes_.empty() || ended_; });
		const size_t count = std::min(maxCount, bytes_.size());
		std::copy(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count), pBytes);
		bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
		*pEnded = ended_ && bytes_.empty();
		return count;
	}

private:
	std::mutex lock_;
	std::condition_variable ready_;
	std::deque<uint8_t> bytes_;
	bool ended_ = false;
};

class MemoryWriter final : public IMemoryWriter
{
public:
	// Frames not taken beyond this are dropped, oldest first.
	static constexpr size_t maxFrames = 16;

	// Frames still queued belong to the writer; those handed out by GetFrame belong to the caller.
	~MemoryWriter() override
	{
		for (Frame &frame : frames_) MxmFreeFrame(frame.pPixels);
	}

	void SetOptions(int) override {}
	void SetOptions(int, int) override {}

	// Returns 1 when no frame is ready yet and 0 otherwise. Queued frames go out before the end is
	// reported, and the end is a 0 with an empty Frame, so callers must look at pPixels too.
	int GetFrame(Frame *pFrame) override
	{
		std::lock_guard<std::mutex> held(lock_);
		if (frames_.empty())
		{
			if (!ended_) return 1;
			*pFrame = Frame{};
			return 0;
		}
		*pFrame = frames_.front();
		frames_.pop_front();
		return 0;
	}

	// Copies the pixels, so the caller may reuse its buffer at once. Rows are packed without
	// padding: 96 x 64 gives a stride of 288 and a size of 18432 bytes.
	void WriteFrame(const uint8_t *pRgb, int width, int height) override
	{
		Frame frame;
		frame.stride = width * 3;
		frame.size = size_t(frame.stride) * size_t(height);
		frame.width = width;
		frame.height = height;
		frame.pPixels = static_cast<uint8_t *>(std::malloc(frame.size));
		if (!frame.pPixels) throw MxmError("Out of memory");
		std::memcpy(frame.pPixels, pRgb, frame.size);
		// Locked only after the copy is made, so readers don't wait for the allocation and the
		// memcpy.
		std::lock_guard<std::mutex> held(lock_);
		// With 16 frames waiting, the seventeenth pushes out the first, whose pixels must be freed
		// here because nobody else holds them.
		if (frames_.size() == maxFrames)
		{
			MxmFreeFrame(frames_.front().pPixels);
			frames_.pop_front();
		}
		frames_.push_back(frame);
	}

	// Hands out each refusal once; refused_ rather than the text tells whether there is one, so
	// what the swap leaves in refusal_ doesn't matter.
	bool TakeRefusal(std::string *pReason) override
	{
		std::lock_guard<std::mutex> held(lock_);
		if (!refused_) return false;
		refused_ = false;
		pReason->swap(refusal_);
		return true;
	}

	// Keeps only the latest reason: a second refusal before TakeRefusal replaces the first. It is
	// held apart from the frame queue, so its place among the frames is not recorded.
	void RefuseFrame(const std::string &reason) override
	{
		std::lock_guard<std::mutex> held(lock_);
		refusal_ = reason;
		refused_ = true;
	}

	void EndOfStream() override
	{
		std::lock_guard<std::mutex> held(lock_);
		ended_ = true;
	}

private:
	std::mutex lock_;
	std::deque<Frame> frames_;
	std::string refusal_;
	bool refused_ = false;
	bool ended_ = false;
};

// Passes everything on to the writer on the caller's thread. The writer is not owned and must
// outlive its use here; without one, frames and refusals are dropped.
class RawFrameDumper final : public IMxPEGRawFrameDumper
{
public:
	void SetOption(int) override {}
	void SetReceiver(IMemoryWriter *pWriter) override { pWriter_ = pWriter; }
	void DumpFrame(const uint8_t *pRgb, int width, int height) override
	{
		if (pWriter_) pWriter_->WriteFrame(pRgb, width, height);
	}
	void RefuseFrame(const std::string &reason) override
	{
		if (pWriter_) pWriter_->RefuseFrame(reason);
	}
	void EndOfStream() override
	{
		if (pWriter_) pWriter_->EndOfStream();
	}

private:
	IMemoryWriter *pWriter_ = nullptr;
};

class ScanDecoder final : public IMxPEGScanDecoder
{
public:
	// Throws when the backend gives no decoder, so CreateComponent throws for this component
	// instead of returning null.
	ScanDecoder()
	{
		std::string error;
		decoder_ = NMediaBackend::MxpegDecoder::Create(&error);
		if (!decoder_) throw MxmError(error);
	}

	void SetTileReceiver(IMxPEGRawFrameDumper *pDumper) override { pDumper_ = pDumper; }

	void DecodeImage(const uint8_t *pImage, size_t size) override
	{
		std::string error;
		// Must come before Decode, which would otherwise spend the memory and time the check is
		// there to spare. A refusal reaches both the status handlers and the writer; a failed
		// decode reaches the handlers only.
		if (!check_.Allows(pImage, size, &error))
		{
			Status("Image refused: " + error);
			if (pDumper_) pDumper_->RefuseFrame(error);
			return;
		}
		const int result = decoder_->Decode(pImage, size, &picture_, &error);
		// A broken image is skipped: the camera's next one may be whole.
		if (result < 0) Status("Image skipped: " + error);
		// A result of 0 yields neither a message nor a frame.
		if (result > 0 && pDumper_)
			pDumper_->DumpFrame(picture_.pixels.data(), static_cast<int>(picture_.width), static_cast<int>(picture_.height));
	}

	void EndOfStream() override
	{
		if (pDumper_) pDumper_->EndOfStream();
	}

private:
	std::unique_ptr<NMediaBackend::MxpegDecoder> decoder_;
	PictureCheck check_;
	NMediaBackend::RgbPicture picture_;
	IMxPEGRawFrameDumper *pDumper_ = nullptr;
};

class Parser final : public IMxPEGParser
{
public:
	void SetStreamSource(IStreamSourceMemory *pSource) override { pSource_ = pSource; }
	void SetUndecodedFrameReceiver(IMxPEGScanDecoder *pDecoder) override { pDecoder_ = pDecoder; }

	// Does one step of the pipeline: takes up to maxCount bytes, waiting at most 100 ms, and
	// decodes on the calling thread each image they complete. Call it repeatedly; both neighbours
	// must be set first.
	void ProcessStreamSection(size_t maxCount) override
	{
		if (!pSource_ || !pDecoder_) throw MxmError("The parser is not connected");
		// Once the end has been passed on, further calls do nothing, so EndOfStream goes down the
		// chain once.
		if (ended_) return;
		buffer_.resize(maxCount);
		bool ended = false;
		const size_t count = pSource_->Take(buffer_.data(), maxCount, 100, &ended);
		cutter_.Add(buffer_.data(), count);
		// One block can complete several images, while an unfinished one stays in the cutter for
		// the next call. Draining before the end is passed on puts the last frames in the writer
		// ahead of its end mark.
		while (cutter_.Next(&image_))
			pDecoder_->DecodeImage(reinterpret_cast<const uint8_t *>(image_.data()), image_.size());
		if (ended)
		{
			ended_ = true;
			pDecoder_->EndOfStream();
		}
	}

private:
	IStreamSourceMemory *pSource_ = nullptr;
	IMxPEGScanDecoder *pDecoder_ = nullptr;
	ImageCutter cutter_;
	std::vector<uint8_t> buffer_;
	std::string image_;
	bool ended_ = false;
};

class Framework final : public ComponentFramework
{
public:
	// Names must match exactly; an unknown one gives null. The components come unconnected, and
	// the caller links them through their setters.
	std::unique_ptr<IComponent> CreateComponent(const char *szInterfaceName) override
	{
		const std::string name = szInterfaceName ? szInterfaceName : "";
		if (name == "IStreamSourceMemory") return std::make_unique<StreamSourceMemory>();
		if (name == "IMemoryWriter") return std::make_unique<MemoryWriter>();
		if (name == "IMxPEGRawFrameDumper") return std::make_unique<RawFrameDumper>();
		if (name == "IMxPEGScanDecoder") return std::make_unique<ScanDecoder>();
		if (name == "IMxPEGParser") return std::make_unique<Parser>();
		return nullptr;
	}
};

}

// Pairs with the malloc in WriteFrame. A null pointer is fine, so the empty Frame that marks the
// end may be passed too.
void MxmFreeFrame(uint8_t *pPixels) noexcept
{
	std::free(pPixels);
}

// Handlers are never removed, so each must live as long as messages can be sent. One registered
// twice takes two of the four slots and is called twice.
void MxmRegisterStatusMessageHandler(IStatusMessageHandler *pHandler)
{
	std::lock_guard<std::mutex> held(handlerLock);
	if (handlerCount == std::size(handlers)) throw MxmError("No room for another status message handler");
	handlers[handlerCount++] = pHandler;
}

std::unique_ptr<ComponentFramework> ComponentFramework::Create()
{
	return std::make_unique<Framework>();
}

}
