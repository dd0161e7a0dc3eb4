/*
 * Builds and runs a graph of connected filters behind the DirectShow graph interfaces. Filters
 * enter through AddFilter, which gives them a name and the clock, and Connect links their pins,
 * inserting intermediate filters where a direct link fails. Run and StopAll walk the filters in
 * the order Ordered works out, downstream first, and that walk also counts the renderers. Filters
 * report back through Notify, which queues events for GetEvent and can post a window message.
 * Graph changes are serialized by lock_, the event queue and its counters by eventMutex_;
 * connecting and adding filters require a stopped graph.
 */
#include "GraphFilters.h"
#include "NPlatformUser32.h"

#include <algorithm>
#include <deque>
#include <map>

namespace
{

// One queued notification, kept exactly as the filter sent it until GetEvent hands it out or
// StopAll drops it.
struct Event
{
	long code;
	LONG_PTR param1;
	LONG_PTR param2;
};

// Returns an empty vector when the pin cannot enumerate its types; ConnectThrough then finds no
// intermediate filter that accepts anything.
std::vector<CMediaType> TypesOf(IPin *pin)
{
	std::vector<CMediaType> types;
	IEnumMediaTypes *enumerator = nullptr;
	if (FAILED(pin->EnumMediaTypes(&enumerator))) return types;
	AM_MEDIA_TYPE *type = nullptr;
	while (enumerator->Next(1, &type, nullptr) == S_OK)
	{
		types.emplace_back(*type);
		// Next allocates each structure for the caller, so it must be freed on every pass, after
		// its entry is in the vector.
		DeleteMediaType(type);
	}
	enumerator->Release();
	return types;
}

// Collects the pins of one direction in enumeration order, each holding its own reference. With
// unconnectedOnly set, pins that already have a peer are left out. A filter that cannot enumerate
// yields an empty list.
std::vector<NComPtr<IPin>> PinsOf(IBaseFilter *filter, PIN_DIRECTION direction, bool unconnectedOnly)
{
	std::vector<NComPtr<IPin>> pins;
	NComPtr<IEnumPins> enumerator;
	if (FAILED(filter->EnumPins(enumerator.Put()))) return pins;
	IPin *pin = nullptr;
	while (enumerator->Next(1, &pin, nullptr) == S_OK)
	{
		// Takes over the reference Next returned, so the continue statements below release the pin
		// without further code.
		NComPtr<IPin> held(pin);
		PIN_DIRECTION dir;
		held->QueryDirection(&dir);
		if (dir != direction) continue;
		if (unconnectedOnly)
		{
			NComPtr<IPin> peer;
			if (SUCCEEDED(held->ConnectedTo(peer.Put()))) continue;
		}
		pins.push_back(held);
	}
	return pins;
}

NComPtr<IBaseFilter> FilterOf(IPin *pin)
{
	PIN_INFO info{};
	if (FAILED(pin->QueryPinInfo(&info))) return {};
	// QueryPinInfo returns the filter with a reference added; the smart pointer takes it over and
	// releases it for the caller.
	return NComPtr<IBaseFilter>(info.pFilter);
}

class FilterGraph final
	: public NComObject<IFilterGraph2, IMediaControl, IMediaSeeking, IMediaEventEx, IMediaFilter, IMediaEventSink>
{
public:
	// Only creates the default clock. clock_ stays null until SetDefaultSyncSource or
	// SetSyncSource is called, which CreateFilterGraph does for a new graph.
	FilterGraph() { CreateSystemClock(defaultClock_.Put()); }

	// IUnknown answers through the first interface; the graph's
	// IFilterGraph and IGraphBuilder are bases of IFilterGraph2.
	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override
	{
		if (ppv && (riid == IFilterGraph::iid || riid == IGraphBuilder::iid))
		{
			*ppv = static_cast<IFilterGraph2 *>(this);
			AddRef();
			return S_OK;
		}
		return NComObject::QueryInterface(riid, ppv);
	}

	// IFilterGraph
	HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter *pFilter, LPCWSTR pName) override
	{
		if (!pFilter) return E_POINTER;
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
		std::u16string name = pName ? pName : u"";
		// A name already in use gets a numbered suffix: a second "Intermediate" becomes
		// "Intermediate 0002", a third "Intermediate 0003".
		for (int n = 2; FindByName(name); ++n) name = (pName ? pName : u"") + std::u16string(u" 000") + char16_t(u'0' + n % 10);
		// The filter joins before it is listed, so a refusal leaves filters_ unchanged and no
		// reference to give back.
		HRESULT hr = pFilter->JoinFilterGraph(this, name.c_str());
		if (FAILED(hr)) return hr;
		pFilter->AddRef();
		filters_.push_back({pFilter, name});
		// SetSyncSource reaches only the filters present at the time, so a later arrival receives
		// the current clock here.
		if (clock_) pFilter->SetSyncSource(clock_.Get());
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter *pFilter) override
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry &e) { return e.filter == pFilter; });
		if (it == filters_.end()) return VFW_E_NOT_FOUND;
		// Both ends of every connection are broken while the filter is still referenced, so no
		// neighbour is left connected to a filter that has gone.
		for (PIN_DIRECTION direction : {PINDIR_INPUT, PINDIR_OUTPUT})
			for (auto &pin : PinsOf(pFilter, direction, false)) Disconnect(pin.Get());
		pFilter->JoinFilterGraph(nullptr, nullptr);
		// Gives back the reference taken in AddFilter. The entry is erased afterwards by iterator,
		// without touching the filter again.
		pFilter->Release();
		filters_.erase(it);
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR pName, IBaseFilter **ppFilter) override
	{
		if (!pName || !ppFilter) return E_POINTER;
		std::lock_guard<std::recursive_mutex> lock(lock_);
		*ppFilter = FindByName(pName);
		if (!*ppFilter) return VFW_E_NOT_FOUND;
		(*ppFilter)->AddRef();
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE ConnectDirect(IPin *ppinOut, IPin *ppinIn, const AM_MEDIA_TYPE *pmt) override
	{
		if (!ppinOut || !ppinIn) return E_POINTER;
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
		return ppinOut->Connect(ppinIn, pmt);
	}
	HRESULT STDMETHODCALLTYPE Disconnect(IPin *ppin) override
	{
		if (!ppin) return E_POINTER;
		NComPtr<IPin> peer;
		// A pin's Disconnect breaks only its own side, so the peer is told first, while it can
		// still be found through this pin. An unconnected pin has no peer and just gets its own
		// call.
		if (SUCCEEDED(ppin->ConnectedTo(peer.Put()))) peer->Disconnect();
		return ppin->Disconnect();
	}
	HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return SetSyncSource(defaultClock_.Get()); }

	// IGraphBuilder
	HRESULT STDMETHODCALLTYPE Connect(IPin *ppinOut, IPin *ppinIn) override
	{
		if (!ppinOut || !ppinIn) return E_POINTER;
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
		return ConnectThrough(ppinOut, ppinIn, 0);
	}
	HRESULT STDMETHODCALLTYPE Render(IPin *) override { return E_NOTIMPL; }
	HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
		IBaseFilter **ppFilter) override
	{
		if (!lpcwstrFileName || !ppFilter) return E_POINTER;
		*ppFilter = nullptr;
		NComPtr<IBaseFilter> filter;
		HRESULT hr = CreateFileSourceFilter(lpcwstrFileName, filter.Put());
		if (FAILED(hr)) return hr;
		hr = AddFilter(filter.Get(), lpcwstrFilterName ? lpcwstrFilterName : lpcwstrFileName);
		// On failure the local pointer releases the new filter and the caller keeps the null set
		// above. On success the graph holds its own reference and Detach passes this one to the
		// caller.
		if (FAILED(hr)) return hr;
		*ppFilter = filter.Detach();
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE Abort() override { return S_OK; }

	// IFilterGraph2
	HRESULT STDMETHODCALLTYPE AddSourceFilterForMoniker(IMoniker *pMoniker, IBindCtx *pCtx,
		LPCWSTR lpcwstrFilterName, IBaseFilter **ppFilter) override
	{
		if (!pMoniker || !ppFilter) return E_POINTER;
		*ppFilter = nullptr;
		NComPtr<IBaseFilter> filter;
		HRESULT hr = pMoniker->BindToObject(pCtx, nullptr, IBaseFilter::iid, reinterpret_cast<void **>(filter.Put()));
		if (FAILED(hr)) return hr;
		hr = AddFilter(filter.Get(), lpcwstrFilterName);
		if (FAILED(hr)) return hr;
		*ppFilter = filter.Detach();
		return S_OK;
	}

	// IMediaControl
	HRESULT STDMETHODCALLTYPE Run() override
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (state_ == State_Running) return S_OK;
		{
			// The inner scope must end before Ordered is called, because Ordered locks eventMutex_
			// itself and that mutex is not recursive. The count is cleared before any filter runs,
			// so an early completion is not lost.
			std::lock_guard<std::mutex> events(eventMutex_);
			completed_ = 0;
		}
		REFERENCE_TIME start = 0;
		// Every filter gets the same start time, read once; without a clock it is 0.
		if (clock_) clock_->GetTime(&start);
		// Downstream filters first, so that every sample finds its receiver running.
		for (IBaseFilter *filter : Ordered())
		{
			HRESULT hr = filter->Run(start);
			if (FAILED(hr))
			{
				// Some filters may already be running, so all are stopped again. state_ becomes
				// State_Running only after every filter has started.
				StopAll();
				return hr;
			}
		}
		state_ = State_Running;
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE Pause() override { return E_NOTIMPL; }
	HRESULT STDMETHODCALLTYPE Stop() override
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		return StopAll();
	}
	HRESULT STDMETHODCALLTYPE GetState(LONG, OAFilterState *pfs) override
	{
		if (!pfs) return E_POINTER;
		*pfs = state_;
		// state_ is atomic, so the answer comes at once, without waiting for a Run or Stop that
		// holds lock_. The timeout is not used.
		return S_OK;
	}

	// IMediaSeeking, answered by the filter that seeks.
	HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG *pDuration) override
	{
		if (!pDuration) return E_POINTER;
		NComPtr<ISeekableFilter> seeker = Seeker();
		return seeker ? seeker->GetDuration(pDuration) : E_NOTIMPL;
	}
	HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG *pEarliest, LONGLONG *pLatest) override
	{
		if (!pEarliest || !pLatest) return E_POINTER;
		NComPtr<ISeekableFilter> seeker = Seeker();
		if (!seeker) return E_NOTIMPL;
		const HRESULT hr = seeker->GetPicturesStart(pEarliest);
		// The available range runs from the start the seeking filter reports to its full duration.
		return SUCCEEDED(hr) ? seeker->GetDuration(pLatest) : hr;
	}
	HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG *pCurrent) override
	{
		if (!pCurrent) return E_POINTER;
		NComPtr<ISeekableFilter> seeker = Seeker();
		return seeker ? seeker->GetPosition(pCurrent) : E_NOTIMPL;
	}
	HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG *pCurrent, DWORD dwCurrentFlags, LONGLONG *, DWORD) override
	{
		if ((dwCurrentFlags & 3) == AM_SEEKING_NoPositioning) return S_OK;
		if (!pCurrent) return E_POINTER;
		std::lock_guard<std::recursive_mutex> lock(lock_);
		NComPtr<ISeekableFilter> seeker = Seeker();
		if (!seeker) return E_NOTIMPL;
		bool running = state_ == State_Running;
		// A running graph is stopped around the seek and started again even if the seek fails. Run
		// takes lock_ again, which works because the mutex is recursive.
		if (running) StopAll();
		HRESULT hr = seeker->SetPosition(*pCurrent);
		if (running)
		{
			HRESULT again = Run();
			// A seek error takes precedence; the restart's result is returned only when the seek
			// itself succeeded.
			if (SUCCEEDED(hr)) hr = again;
		}
		return hr;
	}

	// IMediaEventEx
	HRESULT STDMETHODCALLTYPE GetEvent(long *lEventCode, LONG_PTR *lParam1, LONG_PTR *lParam2, long msTimeout) override
	{
		if (!lEventCode || !lParam1 || !lParam2) return E_POINTER;
		std::unique_lock<std::mutex> lock(eventMutex_);
		auto ready = [this] { return !events_.empty(); };
		// A negative timeout waits without limit, 0 only polls, and a positive one returns E_ABORT
		// when it expires. The predicate guards against spurious wakeups, and the mutex is free
		// during the wait so that Notify can add events.
		if (msTimeout < 0) eventArrived_.wait(lock, ready);
		else if (!eventArrived_.wait_for(lock, std::chrono::milliseconds(msTimeout), ready)) return E_ABORT;
		Event event = events_.front();
		events_.pop_front();
		*lEventCode = event.code;
		*lParam1 = event.param1;
		*lParam2 = event.param2;
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }
	HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND hwnd, long lMsg, LONG_PTR lInstanceData) override
	{
		std::lock_guard<std::mutex> lock(eventMutex_);
		window_ = hwnd;
		message_ = lMsg;
		instance_ = lInstanceData;
		// Events queued before the window was set are announced with a single message, so the
		// receiver should call GetEvent until the queue is empty. The message carries only the
		// instance data, not the event.
		if (window_ && !events_.empty())
			PostMessageW(reinterpret_cast<HWND>(window_), static_cast<UINT>(message_), 0, instance_);
		return S_OK;
	}

	// IMediaFilter: the graph's clock.
	HRESULT STDMETHODCALLTYPE GetClassID(CLSID *pClassID) override
	{
		if (!pClassID) return E_POINTER;
		*pClassID = CLSID_FilterGraph;
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE *State) override
	{
		if (!State) return E_POINTER;
		*State = static_cast<FILTER_STATE>(state_.load());
		return S_OK;
	}
	// The given start time is ignored; the other Run reads its own from clock_.
	HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override { return Run(); }
	HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock *pClock) override
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
		clock_ = NComPtr<IReferenceClock>::Share(pClock);
		for (auto &entry : filters_) entry.filter->SetSyncSource(pClock);
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock **pClock) override
	{
		if (!pClock) return E_POINTER;
		*pClock = NComPtr<IReferenceClock>(clock_).Detach();
		return S_OK;
	}

	// IMediaEventSink: what filters report.  EC_COMPLETE reaches the
	// application once every renderer has sent it.
	HRESULT STDMETHODCALLTYPE Notify(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override
	{
		// Takes only eventMutex_, never lock_, so a filter's thread can report while another
		// thread is inside Run or StopAll.
		std::lock_guard<std::mutex> lock(eventMutex_);
		// With two renderers the first completion makes 1 < 2 and is swallowed; the second makes 2
		// < 2 false and is queued. Other codes do not touch the count, thanks to the
		// short-circuit.
		if (EventCode == EC_COMPLETE && ++completed_ < renderers_) return S_OK;
		events_.push_back({EventCode, EventParam1, EventParam2});
		eventArrived_.notify_all();
		if (window_) PostMessageW(reinterpret_cast<HWND>(window_), static_cast<UINT>(message_), 0, instance_);
		return S_OK;
	}

private:
	// The raw pointer owns one reference, taken in AddFilter and given back in RemoveFilter;
	// entries must not be erased any other way.
	struct Entry
	{
		IBaseFilter *filter;
		std::u16string name;
	};

	~FilterGraph() override
	{
		// Filters are stopped before they are taken apart. Each RemoveFilter call erases one
		// entry, which ends the loop below.
		StopAll();
		while (!filters_.empty()) RemoveFilter(filters_.back().filter);
	}

	// The returned pointer is borrowed: FindFilterByName adds the caller's reference while still
	// holding lock_.
	IBaseFilter *FindByName(const std::u16string &name)
	{
		for (auto &entry : filters_)
			if (entry.name == name) return entry.filter;
		return nullptr;
	}

	// Filters ordered so that each comes after everything downstream of it.
	std::vector<IBaseFilter *> Ordered()
	{
		std::map<IBaseFilter *, int> depth;
		std::function<int(IBaseFilter *)> depthOf = [&](IBaseFilter *filter) -> int {
			auto it = depth.find(filter);
			if (it != depth.end()) return it->second;
			// Entered before the recursion, so a loop in the connections finds this value instead
			// of recursing forever.
			depth[filter] = 0;
			int value = 0;
			for (auto &pin : PinsOf(filter, PINDIR_OUTPUT, false))
			{
				NComPtr<IPin> peer;
				if (FAILED(pin->ConnectedTo(peer.Put()))) continue;
				NComPtr<IBaseFilter> next = FilterOf(peer.Get());
				if (next) value = std::max(value, depthOf(next.Get()) + 1);
			}
			return depth[filter] = value;
		};
		std::vector<IBaseFilter *> ordered;
		for (auto &entry : filters_)
		{
			depthOf(entry.filter);
			ordered.push_back(entry.filter);
		}
		// The stable sort keeps filters of equal depth in the order they were added.
		std::stable_sort(ordered.begin(), ordered.end(),
			[&](IBaseFilter *a, IBaseFilter *b) { return depth[a] < depth[b]; });
		// Renderers: connected filters with inputs and no outputs.
		int renderers = 0;
		for (IBaseFilter *filter : ordered)
		{
			bool hasInput = false;
			for (auto &pin : PinsOf(filter, PINDIR_INPUT, false))
			{
				NComPtr<IPin> peer;
				if (SUCCEEDED(pin->ConnectedTo(peer.Put()))) hasInput = true;
			}
			// A filter without a connected input is not counted, since it would receive no stream
			// and its missing completion would hold back EC_COMPLETE.
			if (hasInput && PinsOf(filter, PINDIR_OUTPUT, false).empty()) ++renderers;
		}
		std::lock_guard<std::mutex> lock(eventMutex_);
		renderers_ = renderers;
		return ordered;
	}

	// A completion, a stream's failure or an abort that was not fetched
	// before the graph stopped belongs to a run that is over: told to the
	// next run, it would end that one at once (a decoder and the source
	// may both tell of one cut).
	HRESULT StopAll()
	{
		HRESULT result = S_OK;
		for (IBaseFilter *filter : Ordered())
		{
			HRESULT hr = filter->Stop();
			// One filter's failure does not keep the rest from being stopped; the first error is
			// the one returned.
			if (FAILED(hr) && SUCCEEDED(result)) result = hr;
		}
		state_ = State_Stopped;
		std::lock_guard<std::mutex> lock(eventMutex_);
		// Done after the filters have stopped, so that events they send while stopping are covered
		// too. Other event codes stay queued.
		events_.erase(std::remove_if(events_.begin(), events_.end(),
						  [](const Event &e) {
							  return e.code == EC_COMPLETE || e.code == EC_STREAM_ERROR_STOPPED ||
								  e.code == EC_ERRORABORT || e.code == EC_USERABORT;
						  }),
			events_.end());
		return result;
	}

	// Picks the first filter, in order of adding, that offers ISeekableFilter. The search is
	// repeated on each call, so it follows changes to the graph, and the returned reference
	// outlives the lock.
	NComPtr<ISeekableFilter> Seeker()
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		for (auto &entry : filters_)
		{
			NComPtr<ISeekableFilter> seeker;
			if (SUCCEEDED(entry.filter->QueryInterface(ISeekableFilter::iid, reinterpret_cast<void **>(seeker.Put()))))
				return seeker;
		}
		return {};
	}

	// Intelligent connect: directly, else through one of the intermediate
	// filters, whose outputs are connected on in turn.
	HRESULT ConnectThrough(IPin *out, IPin *in, int depth)
	{
		HRESULT hr = out->Connect(in, nullptr);
		// Depths 0 to 3 may insert a filter and depth 4 only tries the direct link, so a chain
		// holds at most four intermediates.
		if (SUCCEEDED(hr) || depth >= 4) return hr;
		std::vector<CMediaType> offered = TypesOf(out);
		for (IntermediateFactory factory : IntermediateFilters())
		{
			NComPtr<IBaseFilter> filter;
			if (FAILED(factory(filter.Put()))) continue;
			std::vector<NComPtr<IPin>> inputs = PinsOf(filter.Get(), PINDIR_INPUT, true);
			if (inputs.empty()) continue;
			bool accepts = false;
			// A cheap test before the filter joins the graph: its first free input must accept at
			// least one type the output offers.
			for (auto &type : offered) accepts = accepts || inputs[0]->QueryAccept(&type) == S_OK;
			if (!accepts) continue;
			CLSID clsid{};
			filter->GetClassID(&clsid);
			if (FAILED(AddFilter(filter.Get(), u"Intermediate"))) continue;
			if (SUCCEEDED(out->Connect(inputs[0].Get(), nullptr)))
			{
				for (auto &next : PinsOf(filter.Get(), PINDIR_OUTPUT, true))
					if (SUCCEEDED(ConnectThrough(next.Get(), in, depth + 1))) return S_OK;
			}
			// Undoes the attempt, including any link from out, so that the output is free for the
			// next candidate.
			RemoveFilter(filter.Get());
		}
		return VFW_E_CANNOT_CONNECT;
	}

	// Guards filters_ and clock_ changes. It is recursive because public methods call each other
	// while holding it, as Connect does with AddFilter through ConnectThrough. Where both mutexes
	// are needed this one is taken first; keep that order to avoid a deadlock.
	std::recursive_mutex lock_;
	std::vector<Entry> filters_;
	std::atomic<int> state_{State_Stopped};
	NComPtr<IReferenceClock> clock_;
	NComPtr<IReferenceClock> defaultClock_;

	// Guards the event queue, both counters and the notification target below.
	std::mutex eventMutex_;
	std::condition_variable eventArrived_;
	std::deque<Event> events_;
	int renderers_ = 0;
	int completed_ = 0;
	OAHWND window_ = 0;
	long message_ = 0;
	LONG_PTR instance_ = 0;
};

}

HRESULT CreateFilterGraph(const IID &riid, void **ppv)
{
	auto *graph = new (std::nothrow) FilterGraph;
	if (!graph) return E_OUTOFMEMORY;
	// A new graph uses the default clock until told otherwise.
	graph->SetDefaultSyncSource();
	HRESULT hr = graph->QueryInterface(riid, ppv);
	// Drops the creation reference. After a successful query the caller's reference keeps the
	// graph alive; after a failed one the graph is destroyed here.
	graph->Release();
	return hr;
}
