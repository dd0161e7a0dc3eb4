#ifndef CISCO_HTTP_H_INCLUDED
#define CISCO_HTTP_H_INCLUDED

// The camera's HTTP side: one GET per connection, the reply read up to its
// Content-length, login and logout.  The camera is outside input: the reply
// is capped at 262144 bytes and the whole exchange at one peer wait
// (monotonic clock).  Credentials travel percent-encoded and never reach an
// error record; the strings holding them are wiped when freed.

#include <NTypes.h>

#include <string>

// A string wiped before its memory goes back.
class CiscoSecret
{
public:
	CiscoSecret() = default;
	CiscoSecret(const CiscoSecret &) = delete;
	CiscoSecret &operator=(const CiscoSecret &) = delete;
	~CiscoSecret() { Wipe(); }
	void Wipe() noexcept;
	std::string text;
};

// The reply as it comes in.  Add returns a failure (recorded), or success
// with *pComplete telling whether the stated length is reached.
class CiscoReply
{
public:
	static constexpr size_t maxLength = 262144;

	NResult Add(const char *pBytes, size_t count, bool *pComplete) noexcept;
	// How many bytes the next receive may take (1024 at most).
	size_t Wanted() const noexcept;
	const std::string &Text() const noexcept { return text_; }

private:
	NResult FindLength(size_t headerEnd) noexcept;

	std::string text_;
	size_t expected_ = 0; // 0: not known yet
};

// The session identifier of a login reply: letters and digits after
// "sessionID: " and any spaces; the reply must hold ">Success<".
NResult CiscoParseLoginReply(const std::string &reply, std::string *pSessionId) noexcept;

// One exchange with the camera on port 80.  The path is never recorded.
NResult CiscoHttpGet(const char *szIp, const std::string &objectPath, CiscoSecret *pReply) noexcept;

struct CiscoEntry;
NResult CiscoLogin(const CiscoEntry *pEntry, std::string *pSessionId) noexcept;
// Failures go to NErrorSuppress.
void CiscoLogout(const CiscoEntry *pEntry, const std::string &sessionId) noexcept;

// The longest the camera may take for one exchange, in milliseconds
// (10000); tests shorten it.
NInt CiscoPeerWait() noexcept;
void CiscoSetPeerWait(NInt milliseconds) noexcept;

#endif
