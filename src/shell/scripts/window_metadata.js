// The labels of the window and of the web view this document is in.
window.__VESPERA_INTERNALS__.metadata = {
  currentWindow: { label: __VESPERA_WINDOW_LABEL__ },
  currentWebview: { windowLabel: __VESPERA_WINDOW_LABEL__, label: __VESPERA_WEBVIEW_LABEL__ },
};
