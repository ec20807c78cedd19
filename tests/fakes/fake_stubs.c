/* The entry points of the sockets interface that the stack looks up but never calls. They exist
 * so that a complete module exports all 51 names; a call is counted as "stub". Nothing is included
 * here: these names must not meet the system's own declarations of them. */
void fake_note_stub_call(void);

#ifdef _WIN32
#define FAKE_STUB_EXPORT __declspec(dllexport)
#else
#define FAKE_STUB_EXPORT
#endif

#define FAKE_STUB(name)             \
  int name(void);                   \
  FAKE_STUB_EXPORT int name(void) { \
    fake_note_stub_call();          \
    return -1;                      \
  }

FAKE_STUB(accept)
FAKE_STUB(bind)
FAKE_STUB(closesocket)
FAKE_STUB(connect)
FAKE_STUB(getpeername)
FAKE_STUB(getsockname)
FAKE_STUB(getsockopt)
FAKE_STUB(htonl)
FAKE_STUB(htons)
FAKE_STUB(inet_addr)
FAKE_STUB(inet_ntoa)
FAKE_STUB(ioctlsocket)
FAKE_STUB(listen)
FAKE_STUB(ntohl)
FAKE_STUB(ntohs)
FAKE_STUB(recv)
FAKE_STUB(recvfrom)
FAKE_STUB(select)
FAKE_STUB(send)
FAKE_STUB(sendto)
FAKE_STUB(setsockopt)
FAKE_STUB(shutdown)
FAKE_STUB(socket)
FAKE_STUB(gethostbyaddr)
FAKE_STUB(getprotobyname)
FAKE_STUB(getprotobynumber)
FAKE_STUB(getservbyname)
FAKE_STUB(getservbyport)
FAKE_STUB(WSAAsyncSelect)
FAKE_STUB(WSARecvEx)
FAKE_STUB(WSAAsyncGetHostByAddr)
FAKE_STUB(WSAAsyncGetHostByName)
FAKE_STUB(WSAAsyncGetProtoByNumber)
FAKE_STUB(WSAAsyncGetProtoByName)
FAKE_STUB(WSAAsyncGetServByPort)
FAKE_STUB(WSAAsyncGetServByName)
FAKE_STUB(WSACancelAsyncRequest)
FAKE_STUB(WSASetBlockingHook)
FAKE_STUB(WSAUnhookBlockingHook)
FAKE_STUB(WSASetLastError)
FAKE_STUB(WSAIsBlocking)
FAKE_STUB(__WSAFDIsSet)
FAKE_STUB(TransmitFile)
FAKE_STUB(AcceptEx)
FAKE_STUB(GetAcceptExSockaddrs)
