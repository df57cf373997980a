#include "CAuthDlg.h"

#include "HallFormat.h"
#include "HallMessages.h"

#include "Cormish/CHallTunnel.h"
#include "platform/CodePage.h"
#include "platform/Secret.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using platform::classlib::DialogItem;
using platform::classlib::DialogTemplate;

// The longest edit text the dialog takes, in characters.
constexpr size_t kMaxChars = 255;

void RegisterTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        DialogTemplate t;
        t.caption = u"认证提示";
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        t.cx = 196;
        t.cy = 92;
        t.fontFace = u"宋体";
        t.pointSize = 9;
        const DWORD edit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
        t.items = {
            DialogItem{u"Static", u"用户名", 0xFFFF, WS_VISIBLE, 10, 12, 62, 10},
            DialogItem{u"Edit", u"", CAuthDlg::IDC_AUTH_USER, edit, 76, 10, 110, 13},
            DialogItem{u"Static", u"密码", 0xFFFF, WS_VISIBLE, 10, 31, 62, 10},
            DialogItem{u"Edit", u"", CAuthDlg::IDC_AUTH_PASSWORD, edit | ES_PASSWORD, 76, 29, 110, 13},
            DialogItem{u"Static", u"域(没有可不填)", 0xFFFF, WS_VISIBLE, 10, 50, 62, 10},
            DialogItem{u"Edit", u"", CAuthDlg::IDC_AUTH_DOMAIN, edit, 76, 48, 110, 13},
            DialogItem{u"Button", u"确定", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 46, 70, 50, 14},
            DialogItem{u"Button", u"取消", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 104, 70, 50, 14},
        };
        // The program's own module, and the null module before the
        // application object exists, as the kit's templates are.
        for (HINSTANCE module : {static_cast<HINSTANCE>(nullptr), AfxGetResourceHandle()})
            platform::classlib::RegisterDialogTemplate(module, CAuthDlg::IDD, t);
    });
}

// An edit's text in code page 936, in wiping memory only.
platform::SecretText EditText(HWND dialog, int id) { return SecretItemText(::GetDlgItem(dialog, id)); }

// One connecting thread's question. The buffers are the asking thread's,
// valid until `answered` is set: every write to them happens under the
// bridge's lock and only while `answered` is false.
struct Question {
    char* user;
    char* password;
    char* domain;
    size_t size;
    DWORD thread;  // the asking thread
    std::string startDomain;
    bool shown = false;
    bool answered = false;
    bool ok = false;
};

// The hidden window on the user-interface thread that connecting threads
// post their questions to, and the questions waiting on it. Lives as long
// as the process: a connecting thread may still hold the tunnel's copy of
// the prompt when the window is gone.
class PromptBridge {
public:
    static PromptBridge& Instance() {
        static PromptBridge* bridge = new PromptBridge;
        return *bridge;
    }

    void Install(HWND owner) {
        static const ATOM registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &PromptBridge::Proc;
            wc.lpszClassName = kClass;
            return RegisterClassW(&wc);
        }();
        (void)registered;
        HWND old;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            old = m_window;
        }
        if (old) DestroyWindow(old);  // answers its questions with Cancel
        // A hidden pop-up owned by the frame, so that it goes before the
        // frame's own WM_DESTROY.
        HWND window = CreateWindowExW(0, kClass, u"", WS_POPUP, 0, 0, 0, 0, owner, nullptr, nullptr, nullptr);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_window = window;
            m_owner = owner;
            m_thread = GetCurrentThreadId();
        }
        Cormish::CHallTunnel::SetAuthPrompt(&CAuthDlg::Prompt, this);
    }

    bool Ask(char* user, char* password, char* domain, size_t size) {
        auto question = std::make_shared<Question>();
        question->user = user;
        question->password = password;
        question->domain = domain;
        question->size = size;
        question->thread = GetCurrentThreadId();
        question->startDomain = domain;
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_window || Refused(question->thread)) return false;
        if (m_thread == GetCurrentThreadId()) {
            // The user-interface thread itself connects: the dialog runs here.
            const HWND owner = m_owner;
            lock.unlock();
            return Show(owner, *question, nullptr);
        }
        m_questions.push_back(question);
        if (!PostMessageW(m_window, WM_HALL_AUTHPROMPT, 0, 0)) {
            m_questions.erase(std::find(m_questions.begin(), m_questions.end(), question));
            return false;
        }
        m_answered.wait(lock, [&] { return question->answered; });
        return question->ok;
    }

    // Answers `thread`'s question with Cancel, shown or not, and every
    // question it asks until Allow.
    void Refuse(DWORD thread) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_refused.push_back(thread);
            for (const auto& q : m_questions)
                if (q->thread == thread) q->answered = true;
            // A dialog already shown stays until its user closes it; the
            // others go now.
            m_questions.erase(std::remove_if(m_questions.begin(), m_questions.end(),
                                             [&](const std::shared_ptr<Question>& q) {
                                                 return q->thread == thread && !q->shown;
                                             }),
                              m_questions.end());
        }
        m_answered.notify_all();
    }

    void Allow(DWORD thread) {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = std::find(m_refused.begin(), m_refused.end(), thread);
        if (it != m_refused.end()) m_refused.erase(it);
    }

private:
    static constexpr const WCHAR* kClass = u"HallProxyLoginPrompt";

    // Under m_lock.
    bool Refused(DWORD thread) const {
        return std::find(m_refused.begin(), m_refused.end(), thread) != m_refused.end();
    }

    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case WM_HALL_AUTHPROMPT:
            Instance().ShowNext();
            return 0;
        case WM_DESTROY:
            Instance().Gone(hwnd);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }

    // The questions not shown yet, oldest first, one dialog at a time: a
    // question posted while a dialog is open waits for it to close.
    void ShowNext() {
        if (m_showing) return;
        m_showing = true;
        for (;;) {
            std::shared_ptr<Question> question;
            HWND owner;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                auto next = std::find_if(m_questions.begin(), m_questions.end(),
                                         [](const std::shared_ptr<Question>& q) { return !q->shown; });
                if (next == m_questions.end()) break;
                question = *next;
                question->shown = true;
                owner = m_owner;
            }
            Show(owner, *question, this);
        }
        m_showing = false;
    }

    // Runs the dialog for `question`. With a bridge, the answer is handed to
    // the waiting thread, unless the question was let go meanwhile.
    static bool Show(HWND owner, Question& question, PromptBridge* bridge) {
        CAuthDlg dialog(CWnd::FromHandle(owner), question.startDomain.c_str(), question.size);
        const bool ok = dialog.DoModal() == IDOK;
        if (!bridge) return ok && dialog.TakeAnswer(question.user, question.password, question.domain);
        {
            std::lock_guard<std::mutex> lock(bridge->m_lock);
            if (!question.answered) {
                question.ok = ok && dialog.TakeAnswer(question.user, question.password, question.domain);
                question.answered = true;
            }
            auto& all = bridge->m_questions;
            all.erase(std::remove_if(all.begin(), all.end(),
                                     [&](const std::shared_ptr<Question>& q) { return q.get() == &question; }),
                      all.end());
        }
        bridge->m_answered.notify_all();
        return question.ok;
    }

    // The window goes (with the frame that owns it): every question still
    // open is answered with Cancel.
    void Gone(HWND hwnd) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_window != hwnd) return;
            m_window = nullptr;
            m_owner = nullptr;
            for (const auto& q : m_questions) q->answered = true;
            m_questions.clear();
        }
        m_answered.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_answered;
    HWND m_window = nullptr;
    HWND m_owner = nullptr;
    DWORD m_thread = 0;
    std::vector<std::shared_ptr<Question>> m_questions;
    std::vector<DWORD> m_refused;  // threads whose questions are answered with Cancel
    bool m_showing = false;  // the user-interface thread's only
};

}  // namespace

CAuthDlg::CAuthDlg(CWnd* parent, const char* domain, size_t size) : CDialog(IDD, parent), m_size(size) {
    RegisterTemplate();
    if (domain && std::strlen(domain) > 1) m_startDomain = domain;
}

CAuthDlg::~CAuthDlg() {
    Forget();
    if (m_hWnd) DestroyWindow();
}

void CAuthDlg::Forget() {
    m_user.Wipe();
    m_password.Wipe();
    m_domain.Wipe();
    m_answered = false;
}

BOOL CAuthDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // A character of code page 936 takes at most two bytes.
    const size_t chars = std::min(kMaxChars, m_size > 0 ? (m_size - 1) / 2 : 0);
    for (int id : {IDC_AUTH_USER, IDC_AUTH_PASSWORD, IDC_AUTH_DOMAIN})
        ::SendMessageW(::GetDlgItem(m_hWnd, id), EM_LIMITTEXT, chars, 0);
    if (CWnd* domain = GetDlgItem(IDC_AUTH_DOMAIN)) SetDialogItemText(*domain, m_startDomain);
    return TRUE;
}

void CAuthDlg::ClearPasswordEdit() {
    if (HWND edit = ::GetDlgItem(m_hWnd, IDC_AUTH_PASSWORD)) ::SetWindowTextW(edit, u"");
}

void CAuthDlg::OnOK() {
    Forget();
    m_user = EditText(m_hWnd, IDC_AUTH_USER);
    m_password = EditText(m_hWnd, IDC_AUTH_PASSWORD);
    m_domain = EditText(m_hWnd, IDC_AUTH_DOMAIN);
    m_answered = true;
    ClearPasswordEdit();
    CDialog::OnOK();
}

void CAuthDlg::OnCancel() {
    ClearPasswordEdit();
    CDialog::OnCancel();
}

bool CAuthDlg::TakeAnswer(char* user, char* password, char* domain) {
    const bool fits = m_user.size() < m_size && m_password.size() < m_size && m_domain.size() < m_size;
    const bool ok = m_answered && fits && user && password && domain;
    if (ok) {
        for (auto [to, from] : {std::pair<char*, const platform::SecretText*>{user, &m_user}, {password, &m_password},
                                {domain, &m_domain}})
            std::memcpy(to, from->c_str(), from->size() + 1);
    }
    Forget();
    return ok;
}

void CAuthDlg::InstallPrompt(HWND owner) { PromptBridge::Instance().Install(owner); }

CAuthDlg::Refusal::Refusal(DWORD thread) : m_thread(thread) { PromptBridge::Instance().Refuse(thread); }

CAuthDlg::Refusal::~Refusal() { PromptBridge::Instance().Allow(m_thread); }

bool CAuthDlg::Prompt(void* context, const char* proxy, char* user, char* password, char* domain, size_t size) {
    (void)proxy;
    if (!user || !password || !domain || size < 2) return false;
    auto* bridge = static_cast<PromptBridge*>(context);
    return (bridge ? *bridge : PromptBridge::Instance()).Ask(user, password, domain, size);
}
