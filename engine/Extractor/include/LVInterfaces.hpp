#ifndef LV_INTERFACES_HPP_INCLUDED
#define LV_INTERFACES_HPP_INCLUDED

// The abstract interfaces through which the engine drives the feature kinds:
// templates, extractors, matchers and their results.

#include <LVObject.hpp>

namespace Tessivar::Lumivane::Internal
{

class IFtrTemplate : public LVObject
{
public:
	// 1 when the template holds enough features to be used, else 0.
	virtual void GetValue(NInt32 *pValue) const = 0;
	// The template's feature buffer (NULL for a kind without one).
	virtual void GetBuffer(void **ppBuffer) const = 0;

protected:
	using LVObject::LVObject;
};

class IExtractor : public LVObjectWithoutBlob
{
public:
	// Extracts the features of the media object into pTemplate; *pExtracted
	// is set to 0 first and then reports the outcome.
	virtual void Extract(LVObject *pMedia, IFtrTemplate *pTemplate, NInt32 *pExtracted) = 0;
	// The expected size of a template of this kind.
	virtual void GetTemplateSize(NUInt32 *pSize) const = 0;

protected:
	using LVObjectWithoutBlob::LVObjectWithoutBlob;
};

class IMatchingDetails;

class IMatcher : public LVObjectWithoutBlob
{
public:
	// The template of the image being recognised, in force for every Match
	// until the next call.
	virtual void SetTestTemplate(IFtrTemplate *pTemplate) = 0;
	// Matches one model template against the test template; *ppDetails is
	// the matcher's own result object, overwritten by the next Match.
	virtual void Match(IFtrTemplate *pModelTemplate, IMatchingDetails **ppDetails) = 0;
	virtual void EndMatching() {}
	// Reserved for a matching mode that no matcher offers.
	virtual void MatchExtended();

protected:
	using LVObjectWithoutBlob::LVObjectWithoutBlob;
};

// One matched instance.  Instances are created and deleted only by their
// details object, never through this base.
class MatchDetailsInstanceBase
{
public:
	virtual bool IsValid() const = 0;

protected:
	MatchDetailsInstanceBase() = default;
	MatchDetailsInstanceBase(const MatchDetailsInstanceBase &) = default;
	MatchDetailsInstanceBase &operator=(const MatchDetailsInstanceBase &) = default;
	~MatchDetailsInstanceBase() = default;
};

class IMatchingDetails : public LVObjectWithoutBlob
{
public:
	virtual NInt32 GetCount() const = 0;
	// No range check: index lies in [0, GetCount()).
	virtual MatchDetailsInstanceBase *GetInstance(NInt32 index) const = 0;
	// Replaces the content with copies of every instance of pOther, a
	// details object of the same kind.
	virtual void CopyFrom(const IMatchingDetails *pOther) = 0;

protected:
	using LVObjectWithoutBlob::LVObjectWithoutBlob;
};

}

#endif
