// Keeps the support libraries non-empty while a directory has no sources yet.
namespace vantle { void _test_support_anchor() {} }
