function varargout = predict_within(caller, varargin)
% qualitative_predict(VARARGIN{:}) called by CALLER: its errors end the
% call under CALLER's name, with their reason and message, so that a bad
% call of CALLER ends with CALLER's identifier.
try
  [varargout{1:nargout}] = qualitative_predict(varargin{:});
catch err
  prefix = 'qualitative_predict:';
  if ~strncmp(err.identifier, prefix, numel(prefix))
    rethrow(err);
  end
  message = err.message;
  if strncmp(message, prefix, numel(prefix))
    message = [caller, ':', message(numel(prefix) + 1:end)];
  end
  error([caller, ':', err.identifier(numel(prefix) + 1:end)], '%s', message);
end
end
