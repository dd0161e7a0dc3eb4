#ifndef GST_RTSP_SERVER_H_INCLUDED
#define GST_RTSP_SERVER_H_INCLUDED

// GStreamer's RTSP server (gst_rtsp_server.py) on 127.0.0.1 with one
// 320x240, 25/1 stream at /test, JPEG or H.264; silenced by SIGUSR1 and
// SIGSTOP, ended by its PID.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class GstServer
{
public:
	explicit GstServer(const char *codec)
	{
		int fds[2];
		if (pipe(fds) != 0) return;
		pid_ = fork();
		if (pid_ == 0)
		{
			dup2(fds[1], 1);
			close(fds[0]);
			close(fds[1]);
			execl("/usr/bin/python3", "python3", SOURCES_TEST_DIR "/gst_rtsp_server.py", codec, static_cast<char *>(nullptr));
			_exit(127);
		}
		close(fds[1]);
		out_ = fdopen(fds[0], "r");
		char line[64] = {};
		if (out_ && fgets(line, sizeof line, out_)) port_ = atoi(line);
	}
	~GstServer()
	{
		if (out_) fclose(out_);
		if (pid_ <= 0) return;
		kill(pid_, SIGKILL);
		waitpid(pid_, nullptr, 0);
	}
	// The server keeps its connections and sends nothing more; the count of
	// RTP packets it sent before (0 when it cannot tell).
	size_t Silence()
	{
		char line[64] = {};
		const bool told = kill(pid_, SIGUSR1) == 0 && out_ && fgets(line, sizeof line, out_);
		kill(pid_, SIGSTOP);
		return told ? static_cast<size_t>(strtoul(line, nullptr, 10)) : 0;
	}
	std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(port_) + "/test"; }
	int port_ = 0;

private:
	pid_t pid_ = -1;
	FILE *out_ = nullptr;
};

#endif
