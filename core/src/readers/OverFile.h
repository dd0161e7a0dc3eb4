#ifndef N_READERS_OVER_FILE_H_INCLUDED
#define N_READERS_OVER_FILE_H_INCLUDED

// Readers made over a file: the file is opened for reading and handed to a
// creating function that takes ownership; when that fails, the file is
// closed again.

#include <NFileStream.h>

#include <NCheck.h>

inline NResult OpenForReading(const NAChar *szFileName, HNFileStream *phStream) noexcept
{
	return NFileStreamOpenReadA(szFileName, phStream);
}

inline NResult OpenForReading(const NWChar *szFileName, HNFileStream *phStream) noexcept
{
	return NFileStreamOpenReadW(szFileName, phStream);
}

// create(hStream) makes the reader that owns the stream.
template <typename TChar, typename TCreate>
NResult CreateOverFile(const TChar *szFileName, TCreate create) noexcept
{
	HNFileStream hStream = nullptr;
	N_CHECK(OpenForReading(szFileName, &hStream));
	const NResult result = create(hStream);
	if (N_FAILED(result))
	{
		NObjectFree(hStream);
		return NPassError(result);
	}
	return N_OK;
}

#endif
