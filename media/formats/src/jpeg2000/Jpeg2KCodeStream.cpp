#include "jpeg2000/Jpeg2KCodeStream.h"

#include "MediaCheck.h"

#include <algorithm>

namespace
{

constexpr NUInt32 markerSoc = 0xFF4F, markerSiz = 0xFF51, markerCod = 0xFF52, markerCoc = 0xFF53,
	markerSot = 0xFF90, markerSod = 0xFF93;
constexpr NUInt32 maxLevels = 32;

// Big-endian reads that fail (ok() false) rather than run past the end.
class Bytes
{
public:
	Bytes(const NByte *p, NSizeType size) noexcept : p_(p), size_(size) {}
	NUInt32 U8() noexcept { return Take(1) ? p_[at_ - 1] : 0; }
	NUInt32 U16() noexcept { return Take(2) ? NUInt32{p_[at_ - 2]} << 8 | p_[at_ - 1] : 0; }
	NUInt32 U32() noexcept { return U16() << 16 | U16(); }
	void Skip(NSizeType count) noexcept { Take(count); }
	void MoveTo(NSizeType at) noexcept
	{
		if (at > size_) ok_ = false;
		else at_ = at;
	}
	NSizeType Position() const noexcept { return at_; }
	NSizeType Remaining() const noexcept { return size_ - at_; }
	bool Ok() const noexcept { return ok_; }

private:
	bool Take(NSizeType count) noexcept
	{
		if (!ok_ || count > size_ - at_)
		{
			ok_ = false;
			return false;
		}
		at_ += count;
		return true;
	}

	const NByte *p_;
	NSizeType size_;
	NSizeType at_ = 0;
	bool ok_ = true;
};

// One component's decomposition levels and precinct sizes (log2) per
// resolution level.
struct ComponentStyle
{
	NUInt32 levels = 0;
	NByte precinctWidth[maxLevels + 1];
	NByte precinctHeight[maxLevels + 1];
};

struct Plan
{
	NUInt32 width = 0, height = 0, tileWidth = 0, tileHeight = 0;
	NUInt64 tiles = 0;
	std::vector<NUInt32> subsamplingX, subsamplingY;
	NUInt32 layers = 0;
	// The most precincts any coding style seen gives a component's tile.
	std::vector<NUInt64> precincts;
};

NUInt64 CeilDiv(NUInt64 a, NUInt64 b) noexcept
{
	return (a + b - 1) / b;
}

// Precincts of all resolution levels of one tile of component c.
NUInt64 PrecinctsOf(const Plan &plan, NSizeType c, const ComponentStyle &style) noexcept
{
	const NUInt64 width = CeilDiv(std::min(plan.tileWidth, plan.width), plan.subsamplingX[c]);
	const NUInt64 height = CeilDiv(std::min(plan.tileHeight, plan.height), plan.subsamplingY[c]);
	NUInt64 total = 0;
	for (NUInt32 r = 0; r <= style.levels; r++)
	{
		const NUInt32 shift = style.levels - r;
		const NUInt64 w = CeilDiv(width, NUInt64{1} << shift), h = CeilDiv(height, NUInt64{1} << shift);
		total += std::max<NUInt64>(CeilDiv(w, NUInt64{1} << style.precinctWidth[r]), 1)
			* std::max<NUInt64>(CeilDiv(h, NUInt64{1} << style.precinctHeight[r]), 1);
	}
	return total;
}

// SPcod / SPcoc: levels, code-block size and style, transform, then the
// precinct sizes when the style's bit 0 says they are given.
bool ReadStyle(Bytes &in, NUInt32 flags, ComponentStyle &style) noexcept
{
	style.levels = in.U8();
	in.Skip(4);
	if (style.levels > maxLevels) return false;
	for (NUInt32 r = 0; r <= style.levels; r++)
	{
		const NUInt32 sizes = flags & 1 ? in.U8() : 0xFF;
		style.precinctWidth[r] = static_cast<NByte>(std::min<NUInt32>(sizes & 0x0F, 15));
		style.precinctHeight[r] = static_cast<NByte>(std::min<NUInt32>(sizes >> 4, 15));
	}
	return in.Ok();
}

bool ReadCod(Bytes &in, Plan &plan) noexcept
{
	const NUInt32 flags = in.U8();
	in.Skip(1); // progression order
	plan.layers = std::max(plan.layers, in.U16());
	in.Skip(1); // colour transform
	ComponentStyle style;
	if (!ReadStyle(in, flags, style)) return false;
	for (NSizeType c = 0; c < plan.precincts.size(); c++)
		plan.precincts[c] = std::max(plan.precincts[c], PrecinctsOf(plan, c, style));
	return true;
}

bool ReadCoc(Bytes &in, Plan &plan) noexcept
{
	const NSizeType c = plan.precincts.size() < 257 ? in.U8() : in.U16();
	const NUInt32 flags = in.U8();
	ComponentStyle style;
	if (!ReadStyle(in, flags, style) || c >= plan.precincts.size()) return false;
	plan.precincts[c] = std::max(plan.precincts[c], PrecinctsOf(plan, c, style));
	return true;
}

// The marker segments up to `end` (SOT or SOD); COD and COC are taken in.
// false when a segment is malformed.
bool ReadSegments(Bytes &in, Plan &plan, NUInt32 end, bool &sawCod) noexcept
{
	for (;;)
	{
		const NUInt32 marker = in.U16();
		if (!in.Ok() || marker < 0xFF00) return false;
		if (marker == end) return true;
		const NSizeType start = in.Position();
		const NUInt32 length = in.U16();
		if (length < 2) return false;
		if (marker == markerCod)
		{
			if (!ReadCod(in, plan)) return false;
			sawCod = true;
		}
		else if (marker == markerCoc && !ReadCoc(in, plan)) return false;
		in.MoveTo(start + length);
		if (!in.Ok()) return false;
	}
}

NResult Undecodable() noexcept
{
	return NSetError(N_E_FAILED, "Could not decode JPEG 2000 code stream");
}

NResult TooMuchWork() noexcept
{
	return NSetErrorFileFormat("JPEG 2000 code stream asks for more work than its image needs");
}

} // namespace

namespace Jpeg2K
{

NResult CheckCodeStreamWork(const std::vector<NByte> &codeStream, const Jpeg2KInfoInstance &info) noexcept
{
	Bytes in(codeStream.data(), codeStream.size());
	if (in.U16() != markerSoc || in.U16() != markerSiz) return Undecodable();
	const NUInt32 sizLength = in.U16();
	in.Skip(2); // capabilities
	const NUInt32 x1 = in.U32(), y1 = in.U32(), x0 = in.U32(), y0 = in.U32();
	const NUInt32 tileWidth = in.U32(), tileHeight = in.U32(), tileX0 = in.U32(), tileY0 = in.U32();
	const NUInt32 components = in.U16();
	if (!in.Ok() || sizLength != 38 + 3 * components) return Undecodable();
	if (x0 != 0 || y0 != 0 || x1 != info.width || y1 != info.height)
		return NSetErrorFileFormat("JPEG 2000 code stream info does not match JP2 header");
	if (components != info.componentCount)
		return NSetErrorFileFormat("JPEG 2000 code stream number of component does not match JP2 header value");
	if (components == 0 || components > maxCodeStreamComponents) return TooMuchWork();
	if (tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0) return Undecodable();
	Plan plan;
	plan.width = x1;
	plan.height = y1;
	plan.tileWidth = tileWidth;
	plan.tileHeight = tileHeight;
	plan.tiles = CeilDiv(x1 - tileX0, tileWidth) * CeilDiv(y1 - tileY0, tileHeight);
	const NUInt64 tileComponents = plan.tiles * components;
	if (tileComponents > maxTileComponents
		|| (tileComponents > freeTileComponents
			&& plan.tiles * tilePartBytes + tileComponents > codeStream.size()))
		return TooMuchWork();
	for (NUInt32 c = 0; c < components; c++)
	{
		in.Skip(1); // depth, checked against the JP2 header after the codec reads it
		const NUInt32 dx = in.U8(), dy = in.U8();
		if (dx == 0 || dy == 0) return NSetErrorFileFormat("JPEG 2000 code stream component info is invalid");
		plan.subsamplingX.push_back(dx);
		plan.subsamplingY.push_back(dy);
	}
	plan.precincts.assign(components, 0);

	bool sawCod = false;
	if (!ReadSegments(in, plan, markerSot, sawCod) || !sawCod) return Undecodable();
	// Tile-part headers may change the coding style of their tile; a
	// truncated stream ends the walk, as the codec stops there too.
	for (;;)
	{
		const NSizeType start = in.Position() - 2;
		const NUInt32 length = in.U16();
		in.Skip(2); // tile index
		const NUInt32 partLength = in.U32();
		in.MoveTo(start + 2 + length);
		if (!in.Ok() || length < 10 || !ReadSegments(in, plan, markerSod, sawCod)) break;
		if (partLength == 0 || partLength > codeStream.size() - start) break;
		in.MoveTo(start + partLength);
		if (in.U16() != markerSot) break;
	}

	NUInt64 packets = 0;
	for (NUInt64 precincts : plan.precincts) packets += precincts;
	// Each factor is below 2^32 and tiles x components below 2^14, so no
	// product below overflows.
	const NUInt64 allowed = std::min<NUInt64>(maxPackets, freePackets + codeStream.size());
	if (packets > allowed || packets * plan.tiles > allowed
		|| packets * plan.tiles * std::max<NUInt32>(plan.layers, 1) > allowed)
		return TooMuchWork();
	return N_OK;
}

}
