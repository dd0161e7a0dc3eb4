#include "ModelNames.h"

namespace Tessivar::Samples
{

NInt32 ModelNames::Add(const wxString &name)
{
	const std::lock_guard<std::mutex> locked(mutex_);
	// Ids are never reused, so a result of a removed model never takes a
	// later model's name.
	names_.emplace(++lastId_, name);
	return lastId_;
}

void ModelNames::Remove(NInt32 id)
{
	const std::lock_guard<std::mutex> locked(mutex_);
	names_.erase(id);
}

wxString ModelNames::NameOf(NInt32 id) const
{
	const std::lock_guard<std::mutex> locked(mutex_);
	const auto found = names_.find(id);
	return found == names_.end() ? wxString() : found->second;
}

ModelNames &LearnedModelNames()
{
	static ModelNames names;
	return names;
}

}
