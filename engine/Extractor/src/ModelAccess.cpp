/*
 * Keeps a node's scores, applied marks and flags in three parallel arrays. Each operation changes
 * all three together, because one index addresses the same column in each.
 */
#include <ModelAccess.hpp>

#include <NExceptions.hpp>

namespace Tessivar::Lumivane::Internal
{

void NodeCrossMatchRows::Create() noexcept
{
	scores_.clear();
	applied_.clear();
	flags_.clear();
	created_ = true;
}

void NodeCrossMatchRows::Resize(NInt32 n)
{
	if (n < 0) ThrowArgumentLessThanZeroException(u"n");
	const bool grew = n > GetLength();
	scores_.resize(static_cast<NSizeType>(n), 0.0);
	applied_.resize(static_cast<NSizeType>(n), 0);
	flags_.resize(static_cast<NSizeType>(n), 0);
	if (grew)
	{
		// Growth implies at least one element, so back() is valid. The last new column starts with
		// score -1.
		scores_.back() = -1.0;
		applied_.back() = 0;
		flags_.back() = 0;
	}
	created_ = true;
}

void NodeCrossMatchRows::RemoveAt(NInt32 index) noexcept
{
	if (index < 0 || index >= GetLength()) return;
	scores_.erase(scores_.begin() + index);
	applied_.erase(applied_.begin() + index);
	flags_.erase(flags_.begin() + index);
}

// Throws on a bad index, whereas RemoveAt ignores it.
NSizeType NodeCrossMatchRows::CheckIndex(NInt32 index) const
{
	if (index < 0 || index >= GetLength())
		ThrowArgumentOutOfRangeException(u"index", u"index is out of range");
	return static_cast<NSizeType>(index);
}

}
