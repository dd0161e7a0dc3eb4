// Whole images from a camera's bytes: everything before a start-of-image
// marker is skipped (HTTP headers, multipart boundaries, noise), the
// segments are walked by their lengths and the entropy-coded data up to the
// next marker, so marker bytes inside segments never end an image early.

#include <NMxpeg.h>

namespace Mxm
{

namespace
{

uint8_t At(const std::string &bytes, size_t i)
{
	return static_cast<uint8_t>(bytes[i]);
}

}

void ImageCutter::Add(const uint8_t *pBytes, size_t count)
{
	pending_.append(reinterpret_cast<const char *>(pBytes), count);
}

void ImageCutter::DropImage()
{
	pending_.erase(0, pos_);
	pos_ = 0;
	inImage_ = inScan_ = false;
}

bool ImageCutter::Next(std::string *pImage)
{
	for (;;)
	{
		if (!inImage_)
		{
			const size_t start = pending_.find("\xFF\xD8");
			if (start == std::string::npos)
			{
				// Keep a last 0xFF: it may begin the marker.
				const bool keepLast = !pending_.empty() && At(pending_, pending_.size() - 1) == 0xFF;
				pending_.erase(0, pending_.size() - (keepLast ? 1 : 0));
				return false;
			}
			pending_.erase(0, start);
			inImage_ = true;
			inScan_ = false;
			pos_ = 2;
		}
		if (pos_ > maxImageSize)
		{
			DropImage();
			continue;
		}
		if (inScan_)
		{
			while (pos_ + 1 < pending_.size())
			{
				if (At(pending_, pos_) != 0xFF)
				{
					++pos_;
					continue;
				}
				const uint8_t next = At(pending_, pos_ + 1);
				if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
					pos_ += 2;
				else if (next == 0xFF)
					++pos_;
				else
					break;
				if (pos_ > maxImageSize) break;
			}
			if (pos_ > maxImageSize) continue;
			if (pos_ + 1 >= pending_.size()) return false;
			inScan_ = false;
		}
		if (pos_ + 1 >= pending_.size()) return false;
		if (At(pending_, pos_) != 0xFF)
		{
			// Not a marker where one must be: the image is broken.
			DropImage();
			continue;
		}
		const uint8_t marker = At(pending_, pos_ + 1);
		if (marker == 0xFF)
		{
			++pos_;
			continue;
		}
		if (marker == 0xD9)
		{
			pImage->assign(pending_, 0, pos_ + 2);
			pending_.erase(0, pos_ + 2);
			pos_ = 0;
			inImage_ = false;
			return true;
		}
		if (marker == 0xD8)
		{
			// A new image before this one ended: this one is lost.
			DropImage();
			continue;
		}
		if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
		{
			pos_ += 2;
			continue;
		}
		if (pos_ + 3 >= pending_.size()) return false;
		const size_t length = size_t(At(pending_, pos_ + 2)) << 8 | At(pending_, pos_ + 3);
		if (length < 2 || pos_ + 2 + length > maxImageSize)
		{
			pos_ += 2;
			DropImage();
			continue;
		}
		if (pos_ + 2 + length > pending_.size()) return false;
		pos_ += 2 + length;
		if (marker == 0xDA) inScan_ = true;
	}
}

}
