#ifndef N_MEDIA_PROC_CHECK_H_INCLUDED
#define N_MEDIA_PROC_CHECK_H_INCLUDED

// A private copy of the core's argument-check idiom, which the core does not
// publish yet: test the arguments in order before any work; a failure is
// recorded in the calling thread's error record, gets the (empty) call-site
// frame and its code is returned.

#include <NErrors.h>
#include <NObject.h>

// Records code with a UTF-8 message (nullptr: the code's default message)
// and parameter name, appends the empty call-site frame and returns code.
NResult NSetError(NResult code, const char *message = nullptr, const char *param = nullptr) noexcept;
// -11 "<name> is NULL", parameter <name>.
NResult NSetErrorArgNull(const char *name) noexcept;
// -10 "<name> type is not the one that is expected", parameter <name>.
NResult NSetErrorArgType(const char *name) noexcept;
// Passes a failure of a called kit function up: appends the empty frame and
// returns code.
NResult NPassError(NResult code) noexcept;
// NULL -> -11, not an instance of hType -> -10.
NResult NCheckInstance(HNObject hObject, HNType hType, const char *name) noexcept;

#define N_CHECK(expr) \
	do \
	{ \
		NResult nCheckResult_ = (expr); \
		if (nCheckResult_ < 0) return NPassError(nCheckResult_); \
	} while (0)

#define N_CHECK_NULL(p) \
	do \
	{ \
		if (!(p)) return NSetErrorArgNull(#p); \
	} while (0)

#define N_CHECK_TYPE(h, typeOf) N_CHECK(NCheckInstance((h), typeOf(), #h))

#endif
