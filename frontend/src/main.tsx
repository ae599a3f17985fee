import './lib/recordErrors';
import { createRoot } from 'react-dom/client';
import './index.css';
import { bridgeToken } from '@/bridge/transport';
import { MissingTokenPage } from '@/components/MissingTokenPage';
import { App } from './App';

// Remember the launch token before the router rewrites the address; without one every call
// would be refused, so the page says which address to open instead.
const token = bridgeToken();
createRoot(document.getElementById('root')!).render(token ? <App /> : <MissingTokenPage />);
