// Installed compressors, opened compressors behind checked handle numbers,
// and the program's compressor chooser.  Driver procedures are always called
// outside the lock: a compressor may well open another one.

#include <NPlatformVfw.h>

#include <map>
#include <mutex>
#include <new>

namespace
{

struct Installed
{
	DRIVERPROC proc;
};

// driverId is the driver's answer to DRV_OPEN and goes with every later message. A null proc marks
// a handle reserved while its driver is still opening.
struct Opened
{
	DRIVERPROC proc;
	DWORD_PTR driverId;
};

struct Compressors
{
	std::mutex lock;
	std::map<std::pair<DWORD, DWORD>, Installed> installed;
	std::map<HIC, Opened> opened;
	HIC lastHandle = 0;
	NICCOMPRESSORCHOOSER chooser = nullptr;
	void *chooserContext = nullptr;
};

Compressors &State() noexcept
{
	// Built on first use, so compressors can be installed from other files' static initialisers.
	static Compressors state;
	return state;
}

// Handles count up and skip 0 and those still open, so a closed handle is
// not soon answered by another compressor.
HIC NextHandle(Compressors &state) noexcept
{
	do state.lastHandle++;
	while (state.lastHandle == 0 || state.opened.count(state.lastHandle));
	return state.lastHandle;
}

bool Lookup(HIC hic, Opened &opened) noexcept
{
	Compressors &state = State();
	std::lock_guard<std::mutex> guard(state.lock);
	const auto found = state.opened.find(hic);
	if (found == state.opened.end()) return false;
	// The entry is copied out so that the driver can be called after the lock is released.
	opened = found->second;
	return true;
}

} // namespace

BOOL ICInstall(DWORD fccType, DWORD fccHandler, LPARAM lParam, const char *, UINT wFlags) noexcept
{
	// Just procedures given by address can be installed; lParam is that address.
	if (wFlags != ICINSTALL_FUNCTION || !lParam) return FALSE;
	Compressors &state = State();
	try
	{
		std::lock_guard<std::mutex> guard(state.lock);
		// Installing the same pair again replaces the procedure. Handles already open keep the one
		// they were opened with, and ICRemove leaves them working too.
		state.installed[{fccType, fccHandler}] = Installed{reinterpret_cast<DRIVERPROC>(lParam)};
		return TRUE;
	}
	catch (const std::bad_alloc &)
	{
		return FALSE;
	}
}

BOOL ICRemove(DWORD fccType, DWORD fccHandler, UINT) noexcept
{
	Compressors &state = State();
	std::lock_guard<std::mutex> guard(state.lock);
	return state.installed.erase({fccType, fccHandler}) ? TRUE : FALSE;
}

HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT) noexcept
{
	Compressors &state = State();
	DRIVERPROC proc = nullptr;
	HIC hic = 0;
	try
	{
		std::lock_guard<std::mutex> guard(state.lock);
		const auto found = state.installed.find({fccType, fccHandler});
		if (found == state.installed.end()) return 0;
		proc = found->second.proc;
		hic = NextHandle(state);
		// Reserved while the driver opens, so no one else is given it.
		state.opened[hic] = Opened{nullptr, 0};
	}
	catch (const std::bad_alloc &)
	{
		return 0;
	}
	// Called without the lock, so the driver may open others meanwhile. Until it returns, messages
	// to this handle get ICERR_BADPARAM.
	const LRESULT driverId = proc(0, hic, DRV_OPEN, 0, 0);
	std::lock_guard<std::mutex> guard(state.lock);
	// A zero answer is the driver's refusal, so the reservation is dropped.
	if (driverId == 0)
	{
		state.opened.erase(hic);
		return 0;
	}
	// The reserved entry still exists, as ICClose refuses handles without a procedure. This only
	// overwrites it and allocates nothing.
	state.opened[hic] = Opened{proc, static_cast<DWORD_PTR>(driverId)};
	return hic;
}

LRESULT ICClose(HIC hic) noexcept
{
	Opened opened{};
	{
		Compressors &state = State();
		std::lock_guard<std::mutex> guard(state.lock);
		const auto found = state.opened.find(hic);
		if (found == state.opened.end() || !found->second.proc) return ICERR_BADPARAM;
		opened = found->second;
		// The entry goes before the driver is told, so of two closes of one handle only the first
		// reaches the driver.
		state.opened.erase(found);
	}
	opened.proc(opened.driverId, hic, DRV_CLOSE, 0, 0);
	return ICERR_OK;
}

LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2) noexcept
{
	Opened opened{};
	if (!Lookup(hic, opened) || !opened.proc) return ICERR_BADPARAM;
	return opened.proc(opened.driverId, hic, msg, static_cast<LPARAM>(dw1), static_cast<LPARAM>(dw2));
}

void NICSetCompressorChooser(NICCOMPRESSORCHOOSER chooser, void *pContext) noexcept
{
	Compressors &state = State();
	std::lock_guard<std::mutex> guard(state.lock);
	state.chooser = chooser;
	state.chooserContext = chooser ? pContext : nullptr;
}

BOOL ICCompressorChoose(HWND hwnd, UINT uiFlags, LPVOID, LPVOID, PCOMPVARS pc, const char *lpszTitle) noexcept
{
	if (!pc || pc->cbSize != sizeof(COMPVARS)) return FALSE;
	NICCOMPRESSORCHOOSER chooser = nullptr;
	void *pContext = nullptr;
	{
		Compressors &state = State();
		std::lock_guard<std::mutex> guard(state.lock);
		chooser = state.chooser;
		pContext = state.chooserContext;
	}
	if (!chooser) return FALSE;
	// The chooser works on a copy without the open handle, so the caller's choice is unchanged if
	// it returns false.
	COMPVARS choice = *pc;
	choice.hic = 0;
	if (!chooser(pContext, hwnd, uiFlags, &choice, lpszTitle)) return FALSE;
	choice.cbSize = sizeof(COMPVARS);
	choice.fccType = ICTYPE_VIDEO;
	choice.dwFlags |= ICMF_COMPVARS_VALID;
	// The handle may come back 0, for instance when the chosen handler is not installed; the
	// choice is still stored and TRUE returned.
	choice.hic = ICOpen(ICTYPE_VIDEO, choice.fccHandler, ICMODE_COMPRESS);
	// The previous compressor must be closed before its handle is overwritten below.
	ICCompressorFree(pc);
	*pc = choice;
	return TRUE;
}

void ICCompressorFree(PCOMPVARS pc) noexcept
{
	if (!pc || !pc->hic) return;
	ICClose(pc->hic);
	// Cleared so that freeing the same structure again does nothing.
	pc->hic = 0;
}
