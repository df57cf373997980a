// CAuthDlg: the proxy credentials dialog ("认证提示", template 9). When the
// HTTP proxy of a tunnelled connection asks for a login and the user left
// the proxy user or password empty, the tunnel asks through the prompt the
// lobby installs (Cormish::CHallTunnel::SetAuthPrompt); the lobby answers
// with this dialog: user name, password and domain, OK or Cancel. OK
// replaces the three for that one connection; Cancel fails it.
//
// Threads: the tunnel asks on the thread that connects, a connect worker or
// the user-interface thread itself (a room connects there). InstallPrompt,
// called by the frame on the user-interface thread, leaves a hidden window
// there, owned by the frame. A worker posts its question to that window and
// waits; the dialog runs modally on the user-interface thread, one question
// at a time in the order they came. Asked on the user-interface thread, the
// dialog runs at once. A waiting worker is let go with Cancel when the frame
// goes: the windows it owns, the hidden one among them, are destroyed before
// the frame's own shut-down joins its workers, so that join never waits on
// a question nobody can answer any more. A worker the user-interface thread
// joins meanwhile (the session dropping its main server) is let go the same
// way for that wait (Refusal).
//
// Secrets: the password goes from the edit straight into the tunnel's
// buffer through stack buffers wiped at once and wiping strings
// (platform::SecretText); the dialog keeps no copy past TakeAnswer, clears
// the password edit when it ends, and logs nothing.
#pragma once

#include "platform/Secret.h"
#include "platform/classlib/ClassLib.h"

#include <cstddef>
#include <string>

class CAuthDlg : public CDialog {
public:
    enum : UINT { IDD = 9 };
    enum : int { IDC_AUTH_USER = 1000, IDC_AUTH_PASSWORD = 1001, IDC_AUTH_DOMAIN = 1002 };

    // `domain`: the NTLM domain, shown in the domain edit when it is longer
    // than one character. `size`: the size of the buffers the answer goes
    // to; each edit takes at most (size - 1) / 2 characters, so that any
    // text fits in code page 936.
    CAuthDlg(CWnd* parent, const char* domain, size_t size);
    ~CAuthDlg() override;

    // After DoModal answered IDOK: the three texts, in code page 936, into
    // buffers of the size given to the constructor; the dialog forgets them.
    // False (buffers untouched) when there is no answer.
    bool TakeAnswer(char* user, char* password, char* domain);

    // Makes the lobby the tunnel's prompt, answered on the calling
    // (user-interface) thread with dialogs owned by `owner`, the frame. A
    // second call moves the prompt to the new owner. Until the first call,
    // and once the owner is gone, every question is answered with Cancel.
    static void InstallPrompt(HWND owner);
    // The prompt itself (Cormish::AuthPrompt): asks the user on the
    // user-interface thread from any thread and waits for the answer. True
    // for OK with the buffers filled, false for Cancel.
    static bool Prompt(void* context, const char* proxy, char* user, char* password, char* domain, size_t size);

    // While it lives, `thread`'s questions are answered with Cancel: the one
    // it waits on now (its dialog, when shown, stays until the user closes
    // it) and any it asks. For the user-interface thread about to wait for
    // a connecting thread: that thread's question, which only the waiting
    // thread could answer, would otherwise make the wait endless.
    class Refusal {
    public:
        explicit Refusal(DWORD thread);
        ~Refusal();
        Refusal(const Refusal&) = delete;
        Refusal& operator=(const Refusal&) = delete;

    private:
        DWORD m_thread;
    };

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void ClearPasswordEdit();
    void Forget();

    size_t m_size;
    std::string m_startDomain;
    bool m_answered = false;
    platform::SecretText m_user, m_password, m_domain;
};
