#ifndef IRIS_SEGMENT_TYPE_H_INCLUDED
#define IRIS_SEGMENT_TYPE_H_INCLUDED

// A small type that carries the iris extractor's Segment group (ids
// 10001..10012 under 10000, its defaults at creation and on reset), for the
// segmenter to read in the tests and the benchmark.

#include <NBiometrics.h>
#include <NParameters.h>
#include <NTypeDefinition.h>

#include "iris/IrisWork.h"

#include <cstddef>

namespace IrisTest
{

using Biometrics::IrisSegmentParameters;

inline IrisSegmentParameters DefaultSegment()
{
	return {NTrue, 20, 80, 70, 170, NTrue, 0.33f, NTrue, NFalse, -1, -1, -1};
}

struct SegmentHolder
{
	NObject header;
	IrisSegmentParameters segment;
};

#define IRIS_FIELD(f) static_cast<NInt32>(offsetof(IrisSegmentParameters, f))
inline const NParameterDescriptor segmentFields[] = {
	NParameterValue(10001, nptBoolean, u"Deinterlace", IRIS_FIELD(Deinterlace)),
	NParameterValue(10002, nptInt32, u"InnerBoundaryFrom", IRIS_FIELD(InnerBoundaryFrom)),
	NParameterValue(10003, nptInt32, u"InnerBoundaryTo", IRIS_FIELD(InnerBoundaryTo)),
	NParameterValue(10004, nptInt32, u"OuterBoundaryFrom", IRIS_FIELD(OuterBoundaryFrom)),
	NParameterValue(10005, nptInt32, u"OuterBoundaryTo", IRIS_FIELD(OuterBoundaryTo)),
	NParameterValue(10011, nptBoolean, u"PreciseInnerBoundary", IRIS_FIELD(PreciseInnerBoundary)),
	NParameterValue(10012, nptSingle, u"PibLeavePercent", IRIS_FIELD(PibLeavePercent)),
	NParameterValue(10006, nptBoolean, u"UseSnakes", IRIS_FIELD(UseSnakes)),
	NParameterValue(10010, nptBoolean, u"UseEyelids", IRIS_FIELD(UseEyelids)),
	NParameterValue(10007, nptInt32, u"Circle0", IRIS_FIELD(Circle0)),
	NParameterValue(10008, nptInt32, u"Circle1", IRIS_FIELD(Circle1)),
	NParameterValue(10009, nptInt32, u"Circle2", IRIS_FIELD(Circle2)),
};
#undef IRIS_FIELD

inline NParameterDescriptor SegmentGroup()
{
	NParameterDescriptor group = NParameterRoot(segmentFields);
	group.id = 10000;
	group.szName = u"Segment";
	group.offset = static_cast<NInt32>(offsetof(SegmentHolder, segment));
	return group;
}
inline const NParameterDescriptor segmentGroup[] = {SegmentGroup()};
inline const NParameterDescriptor segmentRoot = NParameterRoot(segmentGroup);

inline void ResetSegment(HNObject hObject)
{
	reinterpret_cast<SegmentHolder *>(hObject)->segment = DefaultSegment();
}

inline const NTypeParameters segmentParameters = {&segmentRoot, ResetSegment, nullptr, nullptr, nullptr, nullptr,
	nullptr, nullptr};

inline NType segmentTypeRecord;

inline NResult SegmentInit(HNObject hObject)
{
	ResetSegment(hObject);
	return N_OK;
}

inline HNType SegmentTypeOf()
{
	return NTypeDefine<SegmentHolder>(segmentTypeRecord,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"IrisSegmentTestParameters",
			.pSetSlots = [](NType &type) noexcept {
				type.pInit = SegmentInit;
				type.pParameters = &segmentParameters;
			}});
}

}

#endif
