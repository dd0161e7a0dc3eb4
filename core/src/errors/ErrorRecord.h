#ifndef N_ERRORS_ERROR_RECORD_H_INCLUDED
#define N_ERRORS_ERROR_RECORD_H_INCLUDED

#include <NErrors.h>
#include <NList.h>
#include <NObject.h>

// Texts are owned copies; NULL stands for an empty text.
struct NErrorFrame
{
	NChar *szFunction;
	NChar *szFile;
	NInt line;
};

// The instance of NError.
struct NErrorRecord
{
	NObject header;
	NResult code;
	NChar *szMessage;
	NChar *szParam;
	NInt externalError;
	NChar *szCallStack;
	NList frames; // of NErrorFrame
	HNError hInnerError; // owned
};

inline NErrorRecord *NErrorRecordOf(HNError hError) noexcept
{
	return reinterpret_cast<NErrorRecord *>(hError);
}

inline const NErrorFrame *NErrorFrameAt(const NErrorRecord *pRecord, NInt index) noexcept
{
	return static_cast<const NErrorFrame *>(pRecord->frames.items) + index;
}

// A text for the record: an owned wide copy of szText (UTF-8 when narrow),
// or NULL for a NULL or empty text.
template <typename TChar>
NResult NErrorCopyText(const TChar *szText, NChar **pszCopy) noexcept;

#endif
