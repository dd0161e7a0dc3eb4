/*
 * Copies and frees the values of a data block described by a tree of parameter descriptors. Both
 * walks add each child's offset to the block's address and recurse into nested structs, so the
 * work happens at the leaves: text is duplicated or freed, and other values are copied byte by
 * byte. Static and read-only leaves are passed over by both.
 */
#include <NErrors.h>
#include <string.h>
#include <NCheck.h>
#include "parameters/ParameterText.h"
#include "text/Utf.h"

using namespace NParams;

// Values behind accessors, in static storage or read-only are the type's
// own business.
static bool IsPlainValue(const NParameterDescriptor &parameter) noexcept
{
	return !parameter.isStatic && !parameter.isReadOnly && !HasAccessor(parameter);
}

static NResult CopyValue(const NParameterDescriptor &parameter, void *pDst, const void *pSrc) noexcept
{
	NInt size;
	N_CHECK(GetValueSize<NWChar>(-1, parameter.typeId, -1, parameter.count, false, &size));
	// Copying an object onto itself: resizing the text would free its source.
	if (pDst == pSrc) return 0;
	if (parameter.typeId == nptString)
	{
		// Text sits behind a pointer, so a byte copy would leave two blocks owning one buffer.
		const NWChar *text = StoredText(pSrc);
		N_CHECK(StoreText(pDst, text, NText::TextLength(text)));
	}
	else
		memcpy(pDst, pSrc, static_cast<size_t>(size));
	return 0;
}

// The first failing child ends the walk; children before it stay copied.
static NResult CopyStruct(const NParameterDescriptor &structNode, void *pDstData, const void *pSrcData) noexcept
{
	for (NInt32 i = 0; i < structNode.childCount; ++i)
	{
		const NParameterDescriptor &child = structNode.arChildren[i];
		void *pDst = Advance(pDstData, child.offset);
		const void *pSrc = Advance(pSrcData, child.offset);
		if (IsStruct(child))
			N_CHECK(CopyStruct(child, pDst, pSrc));
		else if (IsPlainValue(child))
			N_CHECK(CopyValue(child, pDst, pSrc));
	}
	return 0;
}

// A null descriptor succeeds before the data pointers are checked.
NResult NParameterCopyValues(const NParameterDescriptor *pDescriptor, void *pDstData, const void *pSrcData) noexcept
{
	NErrorClear();
	if (!pDescriptor) return 0;
	N_CHECK_NULL(pDstData);
	N_CHECK_NULL(pSrcData);
	N_CHECK(CopyStruct(*pDescriptor, pDstData, pSrcData));
	return 0;
}

void NParameterFreeValues(const NParameterDescriptor *pDescriptor, void *pData) noexcept
{
	if (!pDescriptor || !pData) return;
	for (NInt32 i = 0; i < pDescriptor->childCount; ++i)
	{
		const NParameterDescriptor &child = pDescriptor->arChildren[i];
		void *pPlace = Advance(pData, child.offset);
		if (IsStruct(child))
			NParameterFreeValues(&child, pPlace);
		else if (IsString(child.typeId) && !child.isStatic && !child.isReadOnly && !child.pSetValueA && !child.pSetValueW)
		{
			// An array holds one text pointer per element: a count of 3 frees slots 0, 1 and 2.
			const NInt elements = IsArray(child.typeId) ? child.count : 1;
			for (NInt e = 0; e < elements; ++e) FreeText(static_cast<void **>(pPlace) + e);
		}
	}
}
