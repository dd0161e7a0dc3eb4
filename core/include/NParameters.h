#ifndef N_PARAMETERS_H_INCLUDED
#define N_PARAMETERS_H_INCLUDED

#include <NTypes.h>

/* Typed parameters of configurable objects.  A type describes its
   parameters in a static tree of descriptors whose root (a struct with id 0)
   its NTypeParameters table points to; values live in the object's data at
   the descriptors' offsets, in static storage, or behind accessors.  They
   are read and written through NObjectGetParameter / NObjectSetParameter
   and their type-level twins (NObject.h). */

/* Type ids: the low byte is the type, nptArray marks an array of count
   elements.  Sizes in narrow / wide calls: UInt8 and Int8 1, UInt16 and
   Int16 2, UInt32, Int32, Boolean and Single 4, UInt64, Int64 and Double 8,
   Char 1 (a system code page byte) / 2; a String's size is the caller's
   text size: characters in narrow calls, bytes in wide calls. */
typedef enum NParameterTypeId_
{
	nptStruct = 0,
	nptUInt8 = 1,
	nptInt8 = 2,
	nptUInt16 = 3,
	nptInt16 = 4,
	nptUInt32 = 5,
	nptInt32 = 6,
	nptUInt64 = 7,
	nptInt64 = 8,
	nptBoolean = 10,
	nptChar = 20,
	nptSingle = 30,
	nptDouble = 31,
	nptString = 100,
	nptArray = 0x400
} NParameterTypeId;

/* What a read asks about a parameter (bits 24-31 of the id word). */
typedef enum NParameterCode_
{
	npcValue = 0,
	npcTypeId = 1,
	npcIsStatic = 2,
	npcIsReadOnly = 3,
	npcName = 4,
	npcCount = 6,
	npcHasMinValue = 10,
	npcMinValue = 11,
	npcHasMaxValue = 12,
	npcMaxValue = 13,
	npcHasStandardValues = 20,
	npcStandardValueCount = 22,
	npcStandardValue = 23,
	npcStandardValueName = 24,
	npcChildCount = 90,
	npcChildId = 91
} NParameterCode;

/* The 32-bit parameter id word: bits 0-15 the parameter id, bits 16-23 an
   index (standard values and children), bits 24-31 an NParameterCode. */
#define N_PARAMETER_MAKE_ID(code, index, id) \
	((((NUInt32)(code) & 0xFFu) << 24) | (((NUInt32)(index) & 0xFFu) << 16) | ((NUInt32)(id) & 0xFFFFu))
#define N_PARAMETER_GET_ID(parameterId) ((NUInt16)((NUInt32)(parameterId) & 0xFFFFu))
#define N_PARAMETER_GET_INDEX(parameterId) ((NInt)(((NUInt32)(parameterId) >> 16) & 0xFFu))
#define N_PARAMETER_GET_CODE(parameterId) ((NInt)(((NUInt32)(parameterId) >> 24) & 0xFFu))

/* The place of the smallest or largest allowed value. */
typedef const void *(*NParameterGetLimitProc)(void);
/* Stores the place of the standard value at index into *ppValue and its name
   into *pszName (each when not NULL) and returns the number of standard
   values, so index -1 with NULL pointers only counts.  A String's value is
   the place of a const NChar pointer. */
typedef NInt (*NParameterGetStandardValuesProc)(NInt index, const void **ppValue, const NChar **pszName);
/* Custom accessors; pBase is the data of the struct holding the parameter.
   String sizes are in characters; a getter of a String returns the length
   of its text. */
typedef NInt (*NParameterGetValueProc)(void *pBase, void *pValue, NInt valueSize);
typedef NResult (*NParameterSetValueProc)(void *pBase, const void *pValue, NInt valueSize);

typedef struct NParameterDescriptor_
{
	NUInt32 id; /* only the low 16 bits identify the parameter; the root is 0 */
	NInt32 typeId; /* NParameterTypeId; nptStruct makes the node a struct */
	NBool isStatic;
	NBool isReadOnly;
	const NChar *szName;
	NInt32 offset; /* from the containing struct's data */
	void *pStaticValue;
	NInt32 count; /* elements of an array */
	NParameterGetLimitProc pGetMinValue;
	NParameterGetLimitProc pGetMaxValue;
	NParameterGetStandardValuesProc pGetStandardValues;
	NParameterGetValueProc pGetValueA;
	NParameterGetValueProc pGetValueW;
	NParameterSetValueProc pSetValueA;
	NParameterSetValueProc pSetValueW;
	const struct NParameterDescriptor_ *arChildren;
	NInt32 childCount;
} NParameterDescriptor;

N_BEGIN_C

/* The generic handling behind the object and type entry points, for part
   procedures that serve their own descriptor trees.  typeId -1 accepts any
   type id, valueSize -1 skips the size check (not for Strings). */

/* 1 with the descriptor and the data of the struct that contains it (the
   search starts at *ppDescriptor, depth first), 0 when not found. */
N_API NInt NParameterFind(NUInt32 parameterId, const NParameterDescriptor **ppDescriptor, void **pBase,
	void *pRootData) N_NOEXCEPT;
/* The answer's size in bytes (Strings: with the terminator). */
N_API NInt NParameterGetA(NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize,
	const NParameterDescriptor *pRootDescriptor, void *pRootParameterData) N_NOEXCEPT;
N_API NInt NParameterGetW(NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize,
	const NParameterDescriptor *pRootDescriptor, void *pRootParameterData) N_NOEXCEPT;
N_API NResult NParameterSetA(NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize,
	const NParameterDescriptor *pRootDescriptor, void *pRootParameterData) N_NOEXCEPT;
N_API NResult NParameterSetW(NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize,
	const NParameterDescriptor *pRootDescriptor, void *pRootParameterData) N_NOEXCEPT;
N_API NInt NParameterGetValueSizeA(NInt typeId, NInt parameterTypeId, NInt valueSize, NInt count, NBool check) N_NOEXCEPT;
N_API NInt NParameterGetValueSizeW(NInt typeId, NInt parameterTypeId, NInt valueSize, NInt count, NBool check) N_NOEXCEPT;
/* Copies the value at pParamValue (of parameterTypeId) out to the caller. */
N_API NInt NParameterCopyOutA(NInt valueSize, NInt parameterTypeId, void *pValue, NInt count,
	const void *pParamValue, NInt typeId) N_NOEXCEPT;
N_API NInt NParameterCopyOutW(NInt valueSize, NInt parameterTypeId, void *pValue, NInt count,
	const void *pParamValue, NInt typeId) N_NOEXCEPT;
/* *pResult 1, 0 or -1 as the value at pParamValue is greater than, equal to
   or smaller than the caller's. */
N_API NResult NParameterCompareA(NInt parameterTypeId, NInt valueSize, const void *pValue, NInt count,
	const void *pParamValue, NInt *pResult) N_NOEXCEPT;
N_API NResult NParameterCompareW(NInt parameterTypeId, NInt valueSize, const void *pValue, NInt count,
	const void *pParamValue, NInt *pResult) N_NOEXCEPT;
N_API NResult NParameterIsStandardValueA(const NParameterDescriptor *pParameter, const void *pValue, NInt valueSize,
	NBool *pResult) N_NOEXCEPT;
N_API NResult NParameterIsStandardValueW(const NParameterDescriptor *pParameter, const void *pValue, NInt valueSize,
	NBool *pResult) N_NOEXCEPT;
/* Copies every plain value (not static, not read-only, no accessors) of the
   struct's tree; clears the calling thread's error first. */
N_API NResult NParameterCopyValues(const NParameterDescriptor *pDescriptor, void *pDstData, const void *pSrcData) N_NOEXCEPT;
/* Frees the Strings the data holds (not static, not read-only, no setter). */
N_API void NParameterFreeValues(const NParameterDescriptor *pDescriptor, void *pData) N_NOEXCEPT;

N_END_C

#ifdef __cplusplus
/* Builders of a type's static descriptor table: a plain value at an offset
   of the object's data, and the root struct over an array of them. */
constexpr NParameterDescriptor NParameterValue(NUInt32 id, NInt32 typeId, const NChar *szName, NInt32 offset) noexcept
{
	return {id, typeId, NFalse, NFalse, szName, offset, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
		nullptr, nullptr, nullptr, 0};
}

template <NInt32 N>
constexpr NParameterDescriptor NParameterRoot(const NParameterDescriptor (&arChildren)[N]) noexcept
{
	NParameterDescriptor root = NParameterValue(0, nptStruct, nullptr, 0);
	root.arChildren = arChildren;
	root.childCount = N;
	return root;
}

/* A struct node over an array of children at an offset of its parent. */
template <NInt32 N>
constexpr NParameterDescriptor NParameterGroup(NUInt32 id, const NChar *szName, NInt32 offset,
	const NParameterDescriptor (&arChildren)[N]) noexcept
{
	NParameterDescriptor group = NParameterValue(id, nptStruct, szName, offset);
	group.arChildren = arChildren;
	group.childCount = N;
	return group;
}

/* The place of an integral limit fixed at compile time. */
template <typename T, T value>
const void *NParameterLimit() noexcept
{
	static constexpr T limit = value;
	return &limit;
}

/* The place of a limit held in a constant (clang before 18 takes no
   floating-point template arguments, so doubles come this way). */
template <const auto &value>
const void *NParameterLimitAt() noexcept
{
	return &value;
}

constexpr NParameterDescriptor NParameterWithLimits(NParameterDescriptor descriptor,
	NParameterGetLimitProc pGetMinValue, NParameterGetLimitProc pGetMaxValue) noexcept
{
	descriptor.pGetMinValue = pGetMinValue;
	descriptor.pGetMaxValue = pGetMaxValue;
	return descriptor;
}

/* One setter for narrow and wide writes. */
constexpr NParameterDescriptor NParameterWithSetter(NParameterDescriptor descriptor,
	NParameterSetValueProc pSetValue) noexcept
{
	descriptor.pSetValueA = pSetValue;
	descriptor.pSetValueW = pSetValue;
	return descriptor;
}

/* One getter for narrow and wide reads (not for Strings). */
constexpr NParameterDescriptor NParameterWithGetter(NParameterDescriptor descriptor,
	NParameterGetValueProc pGetValue) noexcept
{
	descriptor.pGetValueA = pGetValue;
	descriptor.pGetValueW = pGetValue;
	return descriptor;
}

constexpr NParameterDescriptor NParameterWithStandardValues(NParameterDescriptor descriptor,
	NParameterGetStandardValuesProc pGetStandardValues) noexcept
{
	descriptor.pGetStandardValues = pGetStandardValues;
	return descriptor;
}

/* A standard-values procedure over a static array of these. */
template <typename T>
struct NParameterStandardValue
{
	T value;
	const NChar *szName;
};

template <const auto &values>
NInt NParameterStandardValues(NInt index, const void **ppValue, const NChar **pszName)
{
	const NInt count = static_cast<NInt>(sizeof(values) / sizeof(values[0]));
	if (index >= 0 && index < count)
	{
		if (ppValue) *ppValue = &values[index].value;
		if (pszName) *pszName = values[index].szName;
	}
	return count;
}
#endif

#endif
