/*
 * Reads a parameter's value or one of its properties, such as its name, limits or children, by a
 * packed parameter id. GetParameter finds the descriptor by the id part, checks that code and
 * index suit it, and then dispatches on the code. Those checks must come first, because the
 * dispatch calls getters and indexes children without testing them again. Values go through a
 * custom getter if the descriptor has one for the call's width; the remaining answers are handed
 * to CopyOut as if they were stored values. The result is a size in bytes or a negative error
 * code.
 */
#include <NCheck.h>
#include "parameters/ParameterInternal.h"

using namespace NParams;

static NResult SetParameterError(const char *message) noexcept
{
	return NSetError(N_E_PARAMETER, message);
}

static bool IsKnownCode(NInt code) noexcept
{
	switch (code)
	{
	case npcValue: case npcTypeId: case npcIsStatic: case npcIsReadOnly: case npcName: case npcCount:
	case npcHasMinValue: case npcMinValue: case npcHasMaxValue: case npcMaxValue:
	case npcHasStandardValues: case npcStandardValueCount: case npcStandardValue: case npcStandardValueName:
	case npcChildCount: case npcChildId:
		return true;
	default:
		return false;
	}
}

// For the other codes a nonzero index is an error, not something to ignore.
static bool TakesIndex(NInt code) noexcept
{
	return code == npcStandardValue || code == npcStandardValueName || code == npcChildId;
}

// Guards the pointers that GetParameter uses later: a limit or standard value code passes only if
// its getter exists, and child codes pass only for structs.
static bool IsCodeAllowed(const NParameterDescriptor &parameter, NInt code) noexcept
{
	const bool isStruct = IsStruct(parameter);
	const bool isArray = IsArray(parameter.typeId);
	switch (code)
	{
	case npcTypeId: return true;
	// A descriptor with id 0 has no name to ask for.
	case npcName: return N_PARAMETER_GET_ID(parameter.id) != 0;
	case npcCount: return isArray;
	case npcMinValue: return !isStruct && parameter.pGetMinValue;
	case npcMaxValue: return !isStruct && parameter.pGetMaxValue;
	case npcHasStandardValues: return !isStruct && !isArray;
	case npcStandardValueCount:
	case npcStandardValue:
	case npcStandardValueName: return !isStruct && !isArray && parameter.pGetStandardValues;
	case npcChildCount:
	case npcChildId: return isStruct;
	// The codes that ask whether a minimum or maximum exists end here, so they are allowed without
	// a getter and can answer NFalse.
	default: return !isStruct;
	}
}

// The value itself: through the custom getter of the call's width, else
// from its place.
template <typename TChar>
static NInt GetValue(const NParameterDescriptor &parameter, void *pBase, NInt typeId, void *pValue,
	NInt valueSize, void *pRootParameterData) noexcept
{
	// Only a String may be measured with a NULL buffer here; the size of other types is fixed by
	// type and count.
	if (!pValue && parameter.typeId != nptString) return NSetErrorArgNull("pValue");
	if (!parameter.isStatic && !pRootParameterData) return NSetErrorArgNull("pRootParameterData");
	// The two widths have separate getters. If the one for this width is missing, the value is
	// read from its place, even when the other width has a getter.
	const NParameterGetValueProc pGetValue = IsNarrow<TChar> ? parameter.pGetValueA : parameter.pGetValueW;
	if (!pGetValue)
		return CopyOut<TChar>(valueSize, parameter.typeId, pValue, parameter.count, PlaceOf(parameter, pBase), typeId);

	NInt size;
	N_CHECK(GetValueSize<TChar>(typeId, parameter.typeId, valueSize, parameter.count, pValue != nullptr, &size));
	if (parameter.typeId != nptString)
	{
		// A custom getter receives the data of the containing struct, without the parameter's
		// offset added.
		N_CHECK(pGetValue(pBase, pValue, valueSize));
		return size;
	}
	// Wide string getters count in units, not bytes, so 20 bytes are passed as 10. The special
	// size -1 goes through unchanged, because halving it would give 0.
	const NInt length = pGetValue(pBase, pValue, IsNarrow<TChar> || valueSize == -1 ? valueSize : valueSize / 2);
	if (length < 0) return NPassError(length);
	// The getter's length leaves out the terminator: 4 wide characters answer 2 * (4 + 1) = 10
	// bytes.
	return static_cast<NInt>(sizeof(TChar)) * (length + 1);
}

template <typename TChar>
static NInt CopyOutAs(NInt answerTypeId, const void *pAnswer, NInt typeId, void *pValue, NInt valueSize) noexcept
{
	// The count can be 0 because the answer types used here are no arrays, and count matters only
	// for those.
	return CopyOut<TChar>(valueSize, answerTypeId, pValue, 0, pAnswer, typeId);
}

template <typename TChar>
static NInt GetParameter(NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize,
	const NParameterDescriptor *pRootDescriptor, void *pRootParameterData) noexcept
{
	// Passed in as the root where the search starts, and replaced by the descriptor found.
	const NParameterDescriptor *pParameter = pRootDescriptor;
	void *pBase = nullptr;
	const NInt found = NParameterFind(parameterId, &pParameter, &pBase, pRootParameterData);
	if (found < 0) return NPassError(found);
	if (!found) return SetParameterError("Parameter with the specified id not found");
	const NParameterDescriptor &parameter = *pParameter;
	const NInt code = N_PARAMETER_GET_CODE(parameterId);
	const NInt index = N_PARAMETER_GET_INDEX(parameterId);
	// This comes before the test for unknown codes, so an unknown code with a nonzero index is
	// reported as an index error.
	if (index != 0 && !TakesIndex(code))
		return SetParameterError("Parameter index not supported for the specified parameter");
	if (!IsKnownCode(code)) return SetParameterError("Unknown parameter code specified");
	if (!IsCodeAllowed(parameter, code)) return SetParameterError("Parameter code not supported for the specified parameter");

	NInt result;
	switch (code)
	{
	case npcValue:
		result = GetValue<TChar>(parameter, pBase, typeId, pValue, valueSize, pRootParameterData);
		break;
	case npcTypeId: result = CopyOutAs<TChar>(nptInt32, &parameter.typeId, typeId, pValue, valueSize); break;
	case npcIsStatic: result = CopyOutAs<TChar>(nptBoolean, &parameter.isStatic, typeId, pValue, valueSize); break;
	case npcIsReadOnly: result = CopyOutAs<TChar>(nptBoolean, &parameter.isReadOnly, typeId, pValue, valueSize); break;
	// The address of the pointer is passed, since a String's place holds a pointer to its text.
	case npcName: result = CopyOutAs<TChar>(nptString, &parameter.szName, typeId, pValue, valueSize); break;
	case npcCount: result = CopyOutAs<TChar>(nptInt32, &parameter.count, typeId, pValue, valueSize); break;
	case npcChildCount: result = CopyOutAs<TChar>(nptInt32, &parameter.childCount, typeId, pValue, valueSize); break;
	case npcHasMinValue:
	case npcHasMaxValue:
	case npcHasStandardValues:
	{
		const bool has = code == npcHasMinValue ? parameter.pGetMinValue != nullptr
			: code == npcHasMaxValue ? parameter.pGetMaxValue != nullptr : parameter.pGetStandardValues != nullptr;
		const NBool answer = has ? NTrue : NFalse;
		result = CopyOutAs<TChar>(nptBoolean, &answer, typeId, pValue, valueSize);
		break;
	}
	case npcMinValue:
	case npcMaxValue:
	{
		// IsCodeAllowed has made sure that the chosen getter exists. For a String, the pointer it
		// returns is read like a stored place, that is, as the address of a text pointer.
		const void *pLimit = (code == npcMinValue ? parameter.pGetMinValue : parameter.pGetMaxValue)();
		result = CopyOut<TChar>(valueSize, parameter.typeId, pValue, parameter.count, pLimit, typeId);
		break;
	}
	case npcStandardValueCount:
	{
		const NInt count = parameter.pGetStandardValues(-1, nullptr, nullptr);
		result = CopyOutAs<TChar>(nptInt32, &count, typeId, pValue, valueSize);
		break;
	}
	case npcStandardValue:
	case npcStandardValueName:
	{
		// Valid indexes run from 0 to count - 1, so with three standard values index 3 is refused.
		if (index >= parameter.pGetStandardValues(-1, nullptr, nullptr))
			return SetParameterError("Parameter index is out of range for the specified parameter");
		if (code == npcStandardValue)
		{
			const void *pStandardValue = nullptr;
			parameter.pGetStandardValues(index, &pStandardValue, nullptr);
			result = CopyOut<TChar>(valueSize, parameter.typeId, pValue, parameter.count, pStandardValue, typeId);
		}
		else
		{
			const NChar *szName = nullptr;
			// The same getter serves values and names; the output that is not wanted is passed as
			// nullptr.
			parameter.pGetStandardValues(index, nullptr, &szName);
			result = CopyOutAs<TChar>(nptString, &szName, typeId, pValue, valueSize);
		}
		break;
	}
	// Every other code that IsKnownCode accepts has its own case above, so nothing else arrives
	// here.
	default: // npcChildId
	{
		if (index >= parameter.childCount)
			return SetParameterError("Parameter index is out of range for the specified parameter");
		// Only the id part of the child's packed id is answered, in a 16-bit local that matches
		// nptUInt16.
		const NUInt16 childId = N_PARAMETER_GET_ID(parameter.arChildren[index].id);
		result = CopyOutAs<TChar>(nptUInt16, &childId, typeId, pValue, valueSize);
		break;
	}
	}
	return result < 0 ? NPassError(result) : result;
}

NInt NParameterGetA(NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize,
	const NParameterDescriptor *pRootDescriptor, void *pRootParameterData) noexcept
{
	return GetParameter<NAChar>(parameterId, typeId, pValue, valueSize, pRootDescriptor, pRootParameterData);
}

NInt NParameterGetW(NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize,
	const NParameterDescriptor *pRootDescriptor, void *pRootParameterData) noexcept
{
	return GetParameter<NWChar>(parameterId, typeId, pValue, valueSize, pRootDescriptor, pRootParameterData);
}
