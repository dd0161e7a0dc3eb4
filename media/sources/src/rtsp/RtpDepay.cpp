// The RtpDepay handle family: an abstract type whose record adds the two
// operations, and the JPEG and H.264 types that fill them.

#include "Depayers.h"

#include <NCheck.h>
#include <NMedia.h>
#include <NRtp.h>
#include <NTypeDefinition.h>

#include <cstring>
#include <new>

using namespace RtpDepayers;

namespace
{

typedef NResult (*RtpDepayProcessPacketProc)(HRtpDepay hDepay, const NByte *pPacket, NInt packetSize,
	NByte *pDstBuffer, NInt dstBufferSize, NInt *pDstBufferUsed);
typedef NResult (*RtpDepayGetSizeProc)(HRtpDepay hDepay, NInt *pWidth, NInt *pHeight);

// Type record with two operations added. NType comes first, so an object's hType can be cast to
// this struct to reach them.
struct RtpDepayType
{
	NType type;
	RtpDepayProcessPacketProc pProcessPacket;
	RtpDepayGetSizeProc pGetSize;
};

// Both concrete types use this one layout; what differs is the Depayer behind the pointer. The
// instance owns it.
struct RtpDepayInstance
{
	NObject base;
	Depayer *pDepayer;
};

RtpDepayType depayTypeRecord, jpegTypeRecord, h264TypeRecord;
HNType hRtpDepayType, hRtpJpegDepayType, hRtpH264DepayType;

// Needs an instance whose pDepayer is set, which CreateDepay does before it hands out a handle.
Depayer &DepayerOf(HNObject hObject) noexcept
{
	return *reinterpret_cast<RtpDepayInstance *>(hObject)->pDepayer;
}

// The concrete depayer is deleted through the base pointer, which works because Depayer's
// destructor is virtual.
void DepayDispose(HNObject hObject)
{
	RtpDepayInstance &instance = *reinterpret_cast<RtpDepayInstance *>(hObject);
	delete instance.pDepayer;
	instance.pDepayer = nullptr;
}

NResult ProcessPacket(HRtpDepay hDepay, const NByte *pPacket, NInt packetSize, NByte *pDstBuffer, NInt dstBufferSize,
	NInt *pDstBufferUsed)
{
	return DepayerOf(hDepay).Process(pPacket, packetSize, pDstBuffer, dstBufferSize, pDstBufferUsed);
}

// For H.264 the size is known from Init on, or stays 0 x 0 when no SPS came first. For JPEG it is
// 0 x 0 until a packet has given one, and follows the packets after that.
NResult GetSize(HRtpDepay hDepay, NInt *pWidth, NInt *pHeight)
{
	*pWidth = DepayerOf(hDepay).width;
	*pHeight = DepayerOf(hDepay).height;
	return N_OK;
}

// The JPEG and H.264 types get the same three slots. The choice between them is made by the
// virtual call to Process.
void SetConcreteSlots(RtpDepayType &record) noexcept
{
	record.type.pDispose = DepayDispose;
	record.pProcessPacket = ProcessPacket;
	record.pGetSize = GetSize;
}

// Takes over pDepayer in every case: the object owns it on success, and it is deleted here when no
// object could be made. A null pointer means the caller's allocation failed.
template <typename TDepayer>
NResult CreateDepay(HNType hType, HRtpDepay *phDepay, TDepayer *pDepayer)
{
	if (!pDepayer) return NSetError(N_E_OUT_OF_MEMORY);
	HNObject hObject = nullptr;
	const NResult result = NObjectCreate(hType, &hObject);
	if (N_FAILED(result))
	{
		delete pDepayer;
		return NPassError(result);
	}
	reinterpret_cast<RtpDepayInstance *>(hObject)->pDepayer = pDepayer;
	*phDepay = hObject;
	return N_OK;
}

} // namespace

HNType RtpDepayTypeOf(void) noexcept
{
	// Sets no slots, so this record offers no operations of its own. The type is abstract and
	// serves as the common base the two concrete types are checked against.
	return NTypeDefine<RtpDepayInstance, NObject, NType>(depayTypeRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"RtpDepay", .isAbstract = NTrue,
			.phGlobal = &hRtpDepayType});
}

HNType RtpJpegDepayTypeOf(void) noexcept
{
	// Uses the larger RtpDepayType as its record, so that SetConcreteSlots has room for the two
	// operations.
	return NTypeDefine<RtpDepayInstance, RtpDepayInstance, RtpDepayType>(jpegTypeRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = RtpDepayTypeOf, .szName = u"RtpJpegDepay",
			.pSetSlots = SetConcreteSlots, .phGlobal = &hRtpJpegDepayType});
}

HNType RtpH264DepayTypeOf(void) noexcept
{
	return NTypeDefine<RtpDepayInstance, RtpDepayInstance, RtpDepayType>(h264TypeRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = RtpDepayTypeOf, .szName = u"RtpH264Depay",
			.pSetSlots = SetConcreteSlots, .phGlobal = &hRtpH264DepayType});
}

NResult RtpJpegDepayCreate(HRtpDepay *phRtpJpegDepay) noexcept
{
	N_CHECK_NULL(phRtpJpegDepay);
	*phRtpJpegDepay = nullptr;
	// The nothrow form returns null when memory runs out, which CreateDepay turns into an error
	// code; an exception could not leave this noexcept function.
	return CreateDepay(RtpJpegDepayTypeOf(), phRtpJpegDepay, new (std::nothrow) JpegDepayer);
}

NResult RtpH264DepayCreate(const NAChar *szParams, HRtpDepay *phRtpH264Depay) noexcept
{
	N_CHECK_NULL(phRtpH264Depay);
	*phRtpH264Depay = nullptr;
	H264Depayer *pDepayer = new (std::nothrow) H264Depayer;
	if (!pDepayer) return NSetError(N_E_OUT_OF_MEMORY);
	// Init runs before there is an object, so a failure only has the depayer to delete. Parameters
	// without "sprop-parameter-sets" end here, and the handle stays null.
	const NResult result = pDepayer->Init(szParams);
	if (N_FAILED(result))
	{
		delete pDepayer;
		return result;
	}
	return CreateDepay(RtpH264DepayTypeOf(), phRtpH264Depay, pDepayer);
}

NResult RtpDepayCreate(const NAChar *szDecoder, const NAChar *szParams, HRtpDepay *phDepay) noexcept
{
	N_CHECK_NULL(szDecoder);
	if (!phDepay) return NSetErrorArgNull("pHDepay");
	// Names are compared exactly, so "h264" is not supported. The two create functions clear
	// *phDepay themselves; the unsupported case clears it below.
	if (strcmp(szDecoder, "H264") == 0) return RtpH264DepayCreate(szParams, phDepay);
	if (strcmp(szDecoder, "JPEG") == 0) return RtpJpegDepayCreate(phDepay);
	*phDepay = nullptr;
	return NSetError(N_E_NOT_SUPPORTED, "Stream format is currently not supported");
}

NResult RtpDepayProcessPacket(HRtpDepay hDepay, const NByte *pPacket, NInt packetSize, NByte *pDstBuffer,
	NInt dstBufferSize, NInt *pDstBufferUsed) noexcept
{
	N_CHECK_TYPE(hDepay, RtpDepayTypeOf);
	// Dispatches through the object's own type record. The type check above has to come first, as
	// the cast is right only for types derived from RtpDepay, whose records are RtpDepayType.
	const RtpDepayType *pType = reinterpret_cast<const RtpDepayType *>(hDepay->hType);
	return pType->pProcessPacket(hDepay, pPacket, packetSize, pDstBuffer, dstBufferSize, pDstBufferUsed);
}

NResult RtpDepayGetSize(HRtpDepay hDepay, NInt *pWidth, NInt *pHeight) noexcept
{
	N_CHECK_TYPE(hDepay, RtpDepayTypeOf);
	// The outputs are checked here because GetSize writes to both without looking.
	N_CHECK_NULL(pWidth);
	N_CHECK_NULL(pHeight);
	const RtpDepayType *pType = reinterpret_cast<const RtpDepayType *>(hDepay->hType);
	return pType->pGetSize(hDepay, pWidth, pHeight);
}
