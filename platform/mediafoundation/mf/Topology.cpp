/*
 * Builds media graphs in memory: a topology keeps a list of nodes, and a node keeps one object and
 * at most one link to the node downstream of it. Linking and adding are separate steps:
 * ConnectOutput puts no node into a topology, and AddNode makes no link. Both classes inherit
 * their attribute store from Attributes, and the two functions at the end create them empty.
 */
#include "MfObjects.h"

namespace NMf
{

namespace
{

class TopologyNode : public Attributes<IMFTopologyNode>
{
public:
	explicit TopologyNode(MF_TOPOLOGY_TYPE type) : type_(type) {}

	HRESULT SetObject(IUnknown *pObject) override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		object_ = NComPtr<IUnknown>::Share(pObject);
		return S_OK;
	}
	HRESULT GetObject(IUnknown **ppObject) override
	{
		if (!ppObject) return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		*ppObject = NComPtr<IUnknown>::Share(object_.Get()).Detach();
		// With no object set, the caller gets a null pointer together with E_FAIL.
		return *ppObject ? S_OK : E_FAIL;
	}
	HRESULT GetNodeType(MF_TOPOLOGY_TYPE *pType) override
	{
		if (!pType) return E_POINTER;
		*pType = type_;
		return S_OK;
	}
	HRESULT ConnectOutput(DWORD dwOutputIndex, IMFTopologyNode *pDownstreamNode, DWORD dwInputIndex) override
	{
		if (!pDownstreamNode) return E_POINTER;
		// Nodes have one input and one output, both numbered 0, and an output node ends the chain.
		// ConnectOutput(0, node, 1) is therefore refused.
		if (dwOutputIndex != 0 || dwInputIndex != 0 || type_ == MF_TOPOLOGY_OUTPUT_NODE) return E_INVALIDARG;
		std::lock_guard<std::mutex> lock(mutex_);
		// A second call replaces the earlier link; the downstream node is not told of either.
		output_ = NComPtr<IMFTopologyNode>::Share(pDownstreamNode);
		return S_OK;
	}
	HRESULT GetOutput(DWORD dwOutputIndex, IMFTopologyNode **ppDownstreamNode, DWORD *pdwInputIndex) override
	{
		if (!ppDownstreamNode) return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		if (dwOutputIndex != 0 || !output_) return MF_E_NOT_FOUND;
		*ppDownstreamNode = NComPtr<IMFTopologyNode>::Share(output_.Get()).Detach();
		// ConnectOutput accepts no other input index, so 0 is the only possible answer.
		if (pdwInputIndex) *pdwInputIndex = 0;
		return S_OK;
	}

private:
	// Set only by the constructor, so it is read without the lock.
	MF_TOPOLOGY_TYPE type_;
	// Guards object_ and output_; the attribute store has a private mutex of its own.
	std::mutex mutex_;
	NComPtr<IUnknown> object_;
	NComPtr<IMFTopologyNode> output_;
};

class Topology : public Attributes<IMFTopology>
{
public:
	HRESULT AddNode(IMFTopologyNode *pNode) override
	{
		if (!pNode) return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		// The order of adding gives the index that GetNode takes.
		nodes_.push_back(NComPtr<IMFTopologyNode>::Share(pNode));
		return S_OK;
	}
	HRESULT GetNodeCount(WORD *pwNodes) override
	{
		if (!pwNodes) return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		*pwNodes = static_cast<WORD>(nodes_.size());
		return S_OK;
	}
	HRESULT GetNode(WORD wIndex, IMFTopologyNode **ppNode) override
	{
		if (!ppNode) return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		if (wIndex >= nodes_.size()) return MF_E_INVALIDINDEX;
		*ppNode = NComPtr<IMFTopologyNode>::Share(nodes_[wIndex].Get()).Detach();
		return S_OK;
	}

private:
	std::mutex mutex_;
	std::vector<NComPtr<IMFTopologyNode>> nodes_;
};

}

}

HRESULT MFCreateTopology(IMFTopology **ppTopo) noexcept
{
	if (!ppTopo) return E_POINTER;
	*ppTopo = new (std::nothrow) NMf::Topology;
	return *ppTopo ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFCreateTopologyNode(MF_TOPOLOGY_TYPE NodeType, IMFTopologyNode **ppNode) noexcept
{
	if (!ppNode) return E_POINTER;
	*ppNode = nullptr;
	// Other node types are refused, and the caller's pointer is already null by then.
	if (NodeType != MF_TOPOLOGY_OUTPUT_NODE && NodeType != MF_TOPOLOGY_SOURCESTREAM_NODE) return E_NOTIMPL;
	*ppNode = new (std::nothrow) NMf::TopologyNode(NodeType);
	return *ppNode ? S_OK : E_OUTOFMEMORY;
}
