#ifndef SCRIPTED_RTSP_SERVER_H_INCLUDED
#define SCRIPTED_RTSP_SERVER_H_INCLUDED

// The scripted RTSP server (rtsp_server.py) on the loopback: one connection
// served as its mode says, then the requests it got.

#include <KitPython.h>

#include <cstdio>
#include <string>
#include <vector>

inline const char *ServerScript()
{
	return SOURCES_TEST_DIR "/rtsp_server.py";
}

// The server process: started with a mode, ended when the client closes.
class ScriptedRtspServer
{
public:
	explicit ScriptedRtspServer(const std::string &mode)
	{
		pipe_ = popen((std::string(KitTest::PythonProgram()) + " " + ServerScript() + " " + mode).c_str(), "r");
		char line[64] = {};
		if (pipe_ && fgets(line, sizeof(line), pipe_)) port_ = std::stoi(line);
	}
	~ScriptedRtspServer()
	{
		if (pipe_) pclose(pipe_);
	}
	std::string Url(const std::string &path = "/live") const
	{
		return "rtsp://127.0.0.1:" + std::to_string(port_) + path;
	}
	// Waits for the server to end; its requests in order.
	std::vector<std::string> Requests()
	{
		std::string text;
		char buffer[4096];
		size_t count;
		while (pipe_ && (count = fread(buffer, 1, sizeof(buffer), pipe_)) > 0) text.append(buffer, count);
		if (pipe_) pclose(pipe_);
		pipe_ = nullptr;
		std::vector<std::string> requests;
		size_t at = 0, end;
		while ((end = text.find("\n==========\n", at)) != std::string::npos)
		{
			requests.push_back(text.substr(at, end - at));
			at = end + 12;
		}
		return requests;
	}

private:
	FILE *pipe_ = nullptr;
	int port_ = 0;
};

#endif
