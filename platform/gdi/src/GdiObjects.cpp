/*
 * Records live objects and contexts by address in two sets that own nothing. Nothing here locks by
 * itself: callers hold Lock() across a check and the use after it. The mutex is not recursive, so
 * a thread must not take it twice.
 */
#include "GdiObjects.h"

#include <unordered_set>

namespace
{

std::mutex lock;
std::unordered_set<const void *> objects;
std::unordered_set<const void *> contexts;

}

namespace NGdi
{

std::unique_lock<std::mutex> Lock()
{
	return std::unique_lock<std::mutex>(lock);
}

void AddObject(NGdiObject *object)
{
	objects.insert(object);
}

bool IsObject(const void *handle)
{
	return handle && objects.count(handle);
}

void RemoveObject(NGdiObject *object)
{
	objects.erase(object);
}

void AddDc(NGdiDeviceContext *dc)
{
	contexts.insert(dc);
}

bool IsDc(const void *handle)
{
	return handle && contexts.count(handle);
}

void RemoveDc(NGdiDeviceContext *dc)
{
	contexts.erase(dc);
}

}
